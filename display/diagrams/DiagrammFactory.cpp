/*
 * Turns a diagram type number into a newly allocated diagram that draws with the palette passed
 * in.
 */
#include "DiagrammFactory.h"

#include "Diagramm.h"
#include "DiagrammBar.h"
#include "DiagrammFFT.h"
#include "DiagrammNum.h"
#include "DiagrammOktave.h"
#include "DiagrammRund.h"
#include "DiagrammXY.h"
#include "DiagrammZeit.h"

CDiagramm* NewDiagramm(int typ, CColorPalette* palette) {
  switch (typ) {
    case CDiagramm::kZeit: return new CDiagrammZeit(palette);
    case CDiagramm::kNumerisch: return new CDiagrammNum(palette);
    case CDiagramm::kRund: return new CDiagrammRund(palette);
    case CDiagramm::kBar: return new CDiagrammBar(palette);
    case CDiagramm::kXY: return new CDiagrammXY(palette);
    case CDiagramm::kFFT: return new CDiagrammFFT(palette);
    case CDiagramm::kOktave: return new CDiagrammOktave(palette);
    // A number without a case of its own, such as 7 or -1, ends here, so callers get a usable
    // diagram and not null.
    default: return new CDiagrammZeit(palette);
  }
}
