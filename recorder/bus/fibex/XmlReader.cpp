/*
 * ParseBuffer chooses the encoding expat starts with, hooks a Session to the parser and feeds it
 * the data. Expat then calls back into the Session, which converts names, attribute values and
 * leaf texts to Windows-1252 and passes them to the reader's virtual methods. IsUtf8 and
 * DeclaresEncoding have to run first, because the encoding is fixed when the parser is created.
 * The strings of an event share one buffer that later events overwrite, so a reader must copy what
 * it wants to keep. Error position and message are held by the parser and are copied before it is
 * freed.
 */
#include "XmlReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <vector>

#include "CodePage.h"

namespace {

// Folds ASCII letters only, whatever the locale. The loop ends with the shorter string, so the
// last comparison is true only when both end together: "windows-125" against "windows-1252"
// compares a zero with '2'.
bool SameNameIgnoreCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// Decodes each sequence in full instead of only looking at lead bytes, so that Windows-1252 text
// is rarely taken for UTF-8. C3 A4 gives 3 << 6 | 0x24 = 0xE4 and passes; E4 followed by a blank
// fails, as E4 announces two continuation bytes. Empty input passes.
bool IsUtf8(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Runs of plain ASCII eight bytes at a time.
    while (i + 8 <= n) {
      // Copied because p + i need not be aligned. The mask tests the top bit of all eight bytes,
      // so byte order plays no part.
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int len;
    std::uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the data fails here, before the loop below could read past
    // it.
    if (i + static_cast<std::size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned char c = p[i + static_cast<std::size_t>(k)];
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3Fu);
    }
    // Refuses code points written longer than needed (C0 80 decodes to 0 with len 2), surrogates
    // and values beyond Unicode.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// Expat asks here for encodings it does not know itself; an error status makes the parse fail.
// Each byte stands for one character, so the map is enough and no convert function is needed.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  if (!SameNameIgnoreCase(name, "windows-1252")) return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b)
    info->map[b] = static_cast<int>(fw::Cp1252CodePoint(static_cast<unsigned char>(b)));
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// Whether the document declares its encoding: a parse that stops at the first element.
bool DeclaresEncoding(const char* data, std::size_t length) {
  struct Probe {
    XML_Parser parser;
    bool declared = false;
  } probe{XML_ParserCreate(nullptr)};
  if (!probe.parser) return false;
  XML_SetUserData(probe.parser, &probe);
  // Expat passes a null encoding when the declaration names none, and that counts as undeclared.
  XML_SetXmlDeclHandler(probe.parser,
                        [](void* ud, const XML_Char* version, const XML_Char* encoding, int) {
                          if (version && encoding) static_cast<Probe*>(ud)->declared = true;
                        });
  XML_SetStartElementHandler(probe.parser, [](void* ud, const XML_Char*, const XML_Char**) {
    XML_StopParser(static_cast<Probe*>(ud)->parser, XML_FALSE);
  });
  // The declaration stands at the very start; a few kilobytes hold it.
  const int n = static_cast<int>(std::min<std::size_t>(length, 4096));
  // The status is ignored on purpose: stopping at the first element is itself reported as an
  // error, and the flag has been set by then.
  XML_Parse(probe.parser, data, n, n == static_cast<int>(length));
  XML_ParserFree(probe.parser);
  return probe.declared;
}

// What one parse keeps between expat's calls.
class Session {
public:
  // Expat keeps the address of this object as user data, so the session must stay in place until
  // the last XML_Parse call returns.
  Session(CXmlReader& reader, XML_Parser parser) : m_Reader(reader) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Session::Start, &Session::End);
    XML_SetCharacterDataHandler(parser, &Session::Characters);
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
  }

private:
  // Appends text converted to the system's code page, and a terminating zero.
  void AppendText(std::string& out, const char* utf8, std::size_t n) {
    const char* p = utf8;
    std::size_t i = 0;
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    // ASCII bytes are the same in UTF-8 and Windows-1252, so such text skips the conversion.
    if (i == n)
      out.append(utf8, n);
    else
      out += fw::Utf8ToCp1252(std::string_view(utf8, n));
    out += '\0';
  }

  // A name split at its first ':' into prefix and local part, both stored in m_Names;
  // the offsets of both are returned.
  void AppendName(const char* name, std::size_t* prefix, std::size_t* local) {
    const char* colon = std::strchr(name, ':');
    *prefix = m_Names.size();
    // "fx:FRAME" is stored as "fx", zero, "FRAME", zero, with offsets 0 and 3 from where it
    // begins; "FRAME" alone gets an empty prefix and offsets 0 and 1.
    if (colon) {
      AppendText(m_Names, name, static_cast<std::size_t>(colon - name));
      *local = m_Names.size();
      AppendText(m_Names, colon + 1, std::strlen(colon + 1));
    } else {
      m_Names += '\0';
      *local = m_Names.size();
      AppendText(m_Names, name, std::strlen(name));
    }
  }

  // Clearing the text here is what drops a parent's text once a child starts. In <a>x<b>y</b>z</a>
  // the x is lost here, y is delivered at the end of b, and z is not collected because End has
  // cleared m_bLeaf.
  static void XMLCALL Start(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* s = static_cast<Session*>(ud);
    s->m_Text.clear();
    s->m_bLeaf = true;
    s->m_Names.clear();
    s->m_Offsets.clear();
    std::size_t prefix, local;
    s->AppendName(name, &prefix, &local);
    // Expat lists names and values alternately and ends the list with a null name.
    for (const XML_Char** a = atts; a && a[0]; a += 2) {
      std::size_t ap, an;
      s->AppendName(a[0], &ap, &an);
      const std::size_t av = s->m_Names.size();
      s->AppendText(s->m_Names, a[1], std::strlen(a[1]));
      s->m_Offsets.insert(s->m_Offsets.end(), {ap, an, av});
    }
    // Pointers only now: the texts above may have moved the buffer.
    const char* base = s->m_Names.data();
    s->m_Attributes.clear();
    for (std::size_t i = 0; i < s->m_Offsets.size(); i += 3)
      s->m_Attributes.push_back(
          {base + s->m_Offsets[i], base + s->m_Offsets[i + 1], base + s->m_Offsets[i + 2]});
    s->m_Attributes.push_back({nullptr, nullptr, nullptr});
    s->m_Reader.OnStartElement(base + prefix, base + local, s->m_Attributes.data());
  }

  static void XMLCALL End(void* ud, const XML_Char* name) {
    auto* s = static_cast<Session*>(ud);
    // The text borrows m_Names and must be delivered before the buffer is refilled with the
    // element's name.
    if (s->m_bLeaf && !s->m_Text.empty()) {
      s->m_Names.clear();
      s->AppendText(s->m_Names, s->m_Text.data(), s->m_Text.size());
      s->m_Reader.OnText(s->m_Names.data());
    }
    s->m_Text.clear();
    s->m_bLeaf = false;  // the parent has a child now
    s->m_Names.clear();
    std::size_t prefix, local;
    s->AppendName(name, &prefix, &local);
    s->m_Reader.OnEndElement(s->m_Names.data() + prefix, s->m_Names.data() + local);
  }

  // Expat may split one text over several calls, so the pieces are gathered and converted only at
  // the end tag.
  static void XMLCALL Characters(void* ud, const XML_Char* text, int length) {
    auto* s = static_cast<Session*>(ud);
    if (s->m_bLeaf && length > 0) s->m_Text.append(text, static_cast<std::size_t>(length));
  }

  CXmlReader& m_Reader;
  std::string m_Text;  // UTF-8 character data of the current leaf candidate
  bool m_bLeaf = false;
  std::string m_Names;  // the texts of the current event, each ending in a zero
  // Three per attribute, in the order prefix, name, value; positions in m_Names.
  std::vector<std::size_t> m_Offsets;
  std::vector<XmlAttribute> m_Attributes;
};

}  // namespace

std::string XmlParseError::Text() const {
  if (!bFailed) return {};
  char head[64];
  std::snprintf(head, sizeof head, "line %ld, column %ld: ", nLine, nColumn);
  return head + strMessage;
}

bool CXmlReader::ParseBuffer(const char* data, std::size_t length) {
  m_Error = XmlParseError();
  // Null data becomes an empty text, which expat reports as an error.
  if (!data) data = "";
  length = strnlen(data, length);
  // Text that is not UTF-8 and names no encoding is the system's own code page.
  const bool asCodePage = !IsUtf8(reinterpret_cast<const unsigned char*>(data), length) &&
                          !DeclaresEncoding(data, length);
  // A given name overrides the document and leads expat to UnknownEncoding; with null, expat goes
  // by the byte order mark or the declaration.
  XML_Parser parser = XML_ParserCreate(asCodePage ? "windows-1252" : nullptr);
  if (!parser) {
    m_Error = {true, 0, 0, "out of memory"};
    return false;
  }
  bool ok = true;
  {
    Session session(*this, parser);
    // expat takes at most INT_MAX bytes per call.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    // The body runs at least once, so that an empty text also gets its final call.
    do {
      const std::size_t n = std::min(length - done, kPiece);
      const bool last = done + n == length;
      if (XML_Parse(parser, data + done, static_cast<int>(n), last) != XML_STATUS_OK) {
        ok = false;
        break;
      }
      done += n;
    } while (done < length);
  }
  if (!ok) {
    m_Error.bFailed = true;
    m_Error.nLine = static_cast<long>(XML_GetCurrentLineNumber(parser));
    // Expat counts columns from 0.
    m_Error.nColumn = static_cast<long>(XML_GetCurrentColumnNumber(parser)) + 1;
    m_Error.strMessage = XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return ok;
}
