// The settings of the text column import (file type 9), held by the data-file reader and
// set by its caller before Open. Rows are counted from 1.
#pragma once

struct CTextImportSettings {
  enum Layout { layoutFree = 0, layoutSeparated = 1 };
  enum Missing { missingZero = 0, missingZeroToo = 1, missingError = 2 };

  int nDecimalComma = 0;         // 1: "," in numbers is the decimal point
  float fSampleInterval = 1.0f;  // seconds
  int nValues64 = 0;             // 1: file sample code 11 instead of 7
  int nLayout = layoutFree;      // free: the numbers of a line; separated: fields
  bool bNamesRow = false;        // separated layout only
  bool bUnitsRow = false;
  int nNamesRow = 1;
  int nUnitsRow = 2;
  int nFirstDataRow = 1;
  // A row without the channel's value: 0 or 1 deliver 0.0, 2 fails the read (any other
  // value acts as 0).
  int nMissingMode = missingZero;
  int nFirstColumn = 0;  // separated fields before the first channel
  int nReserved1 = 0;    // kept with the settings, not used by the reader
  int nReserved2 = 0;
  char cSeparator = ';';
};
