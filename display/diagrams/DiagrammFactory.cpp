#include "DiagrammFactory.h"

#include "Diagramm.h"
#include "DiagrammZeit.h"

CDiagramm* NewDiagramm(int typ, CColorPalette* palette) {
  switch (typ) {
    case CDiagramm::kZeit: return new CDiagrammZeit(palette);
    default: return new CDiagrammZeit(palette);
  }
}
