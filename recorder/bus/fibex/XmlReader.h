// An event-driven XML reader on expat: it walks a text held in memory once and reports the
// start of each element (namespace prefix, name, attributes in document order), the end of
// each element, and the text of each element that has no child elements. It builds no tree
// and keeps nothing of a parse but its error; a derived class builds its own model from the
// calls.
//
// Names arrive as written ("fx:FRAME" gives prefix "fx" and name "FRAME"); attribute
// values arrive bare, with their entities resolved. Every text reaches the derived class in
// Windows-1252: UTF-8 documents are converted, a declared "windows-1252" is read as such,
// and a document without an encoding declaration that is not UTF-8 is read as
// Windows-1252. Characters the code page cannot hold become '?'.
//
// Text of an element (the leaf rule): the character data since the element's start tag,
// dropped as soon as a child element starts, delivered once at its end tag when it is not
// empty. Blanks and line ends are kept; comments, processing instructions and the document
// type give no events and do not cut the text; CDATA sections are text.
//
// Each parse has its own state, so readers may parse on several threads at once.
#pragma once

#include <cstddef>
#include <string>

// One attribute: prefix ("" when the name has no ':'), name and bare value. A list handed
// to OnStartElement ends with an entry whose name is null.
struct XmlAttribute {
  const char* prefix;
  const char* name;
  const char* value;
};

// The first error of a parse: line and column from 1, and expat's description.
struct XmlParseError {
  bool bFailed = false;
  long nLine = 0;
  long nColumn = 0;
  std::string strMessage;

  // "line 3, column 7: mismatched tag"; empty without an error.
  std::string Text() const;
};

class CXmlReader {
public:
  CXmlReader() = default;
  virtual ~CXmlReader() = default;
  CXmlReader(const CXmlReader&) = delete;
  CXmlReader& operator=(const CXmlReader&) = delete;

  // Clears the derived class's model; the reader never calls it itself.
  virtual void Reset() {}
  // The texts are valid only during the call.
  virtual void OnStartElement(const char* prefix, const char* name,
                              const XmlAttribute* attributes) = 0;
  virtual void OnText(const char* text) = 0;
  virtual void OnEndElement(const char* prefix, const char* name) = 0;

  // Parses length bytes of data (a zero byte ends it earlier). The caller's data is not
  // changed. False when the text is not well-formed: the events up to the error have been
  // delivered and GetParseError tells where and why.
  bool ParseBuffer(const char* data, std::size_t length);
  // The error of the last parse (bFailed false when it succeeded).
  const XmlParseError& GetParseError() const { return m_Error; }

private:
  XmlParseError m_Error;
};
