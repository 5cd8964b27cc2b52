// The combined page's diagram factory: the diagram object of a type number (0 time line,
// 1 numeric display, 2 round instrument, 3 bar, 4 XY, 5 FFT, 6 octave bands) with the
// page's palette. A type whose class is not there, and any other number, gives a time
// diagram. A new diagram type joins with one line in NewDiagramm.
#pragma once

class CColorPalette;
class CDiagramm;

// A new diagram of the type (owned by the caller).
CDiagramm* NewDiagramm(int typ, CColorPalette* palette);
