// The XML reader on expat: what events a text gives, in which code page, and what a text
// that is not well-formed leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "XmlReader.h"

namespace {

// Writes every event as one token: S(prefix,name|prefix,name=value|...) T(text) E(prefix,name).
class EventLog : public CXmlReader {
public:
  // Nothing here clears the log, so a second parse on the same object appends its tokens to those
  // of the first.
  std::string log;

  void OnStartElement(const char* prefix, const char* name,
                      const XmlAttribute* attributes) override {
    log += "S(" + std::string(prefix) + "," + name;
    // The attribute array has no count: an entry with a null name ends it, and an element without
    // attributes gives just that entry. A missing prefix arrives as an empty string, since a null
    // pointer could not be turned into a std::string here.
    for (const XmlAttribute* a = attributes; a->name; ++a)
      log += "|" + std::string(a->prefix) + "," + a->name + "=" + a->value;
    log += ")";
  }
  void OnText(const char* text) override { log += "T(" + std::string(text) + ")"; }
  void OnEndElement(const char* prefix, const char* name) override {
    log += "E(" + std::string(prefix) + "," + name + ")";
  }
};

// One input with its expected outcome. For a failing input, events holds what was reported before
// the error, which may be nothing. The text is a std::string so that it can carry zero bytes.
struct Snippet {
  const char* what;
  std::string xml;
  std::string events;
  bool ok;
};

TEST(XmlReader, SnippetsGiveTheirEvents) {
  using namespace std::string_literals;
  // Text is held back until the end tag: "<a><b>x</a>" fails with S(,b) logged but no T(x). Inputs
  // with a zero byte need the s suffix, because a plain literal would be cut at the zero. In the
  // code page rows, the euro sign E2 82 AC comes out as the single byte 80. A lone E4 is taken as
  // Windows-1252 when nothing is declared, but fails under a UTF-8 declaration.
  const Snippet snippets[] = {
      {"empty element with an attribute", R"(<a x="1"/>)", "S(,a|,x=1)E(,a)", true},
      {"leaf text keeps blanks and line ends (CR LF read as LF)",
       "<fx:SHORT-NAME>\n Cl 1 \r\n</fx:SHORT-NAME>",
       "S(fx,SHORT-NAME)T(\n Cl 1 \n)E(fx,SHORT-NAME)", true},
      {"a blank is text", "<a> </a>", "S(,a)T( )E(,a)", true},
      {"text before a child is no text of the parent", "<a>one<b/></a>", "S(,a)S(,b)E(,b)E(,a)",
       true},
      {"text after a child is no text of the parent", "<a><b/>two</a>", "S(,a)S(,b)E(,b)E(,a)",
       true},
      {"the child's text only", "<a>x<b>1</b>y<c>2</c>z</a>",
       "S(,a)S(,b)T(1)E(,b)S(,c)T(2)E(,c)E(,a)", true},
      {"a comment inside a leaf does not cut its text", "<a>one<!-- c -->two</a>",
       "S(,a)T(onetwo)E(,a)", true},
      {"a processing instruction inside a leaf", "<a>one<?pi x?>two</a>", "S(,a)T(onetwo)E(,a)",
       true},
      {"declaration, document type and CDATA",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<!-- top -->\n<a><![CDATA[x<y & z]]></a>",
       "S(,a)T(x<y & z)E(,a)", true},
      {"prefixed names, attributes in document order",
       R"(<fx:FRAME ID="f1" ho:z='2' a="3"><ho:B/></fx:FRAME>)",
       "S(fx,FRAME|,ID=f1|ho,z=2|,a=3)S(ho,B)E(ho,B)E(fx,FRAME)", true},
      {"a name splits at its first colon", "<a:b:c/>", "S(a,b:c)E(a,b:c)", true},
      {"a multi-line start tag", "<a\n   x=\"1\"\r\n\ty = \"2\"\n>t</a\n>",
       "S(,a|,x=1|,y=2)T(t)E(,a)", true},
      {"entities in text and values", R"(<a v="&amp;&lt;&quot;">x &amp; y &#228;</a>)",
       "S(,a|,v=&<\")T(x & y \xE4)E(,a)", true},
      {"a zero byte ends the input", "<a>t</a>\0<b>"s, "S(,a)T(t)E(,a)", true},
      {"a zero byte inside an element", "<a>t\0</a>"s, "S(,a)", false},
      {"malformed: events so far", "<a><b>x</a><c/>", "S(,a)S(,b)", false},
      {"an attribute without a value", "<a x><b/></a>", "", false},
      {"empty input", "", "", false},
      {"UTF-8 is converted to the system's code page", "<a n=\"\xC3\xBC\">\xC3\xA4\xE2\x82\xAC</a>",
       "S(,a|,n=\xFC)T(\xE4\x80)E(,a)", true},
      {"characters outside the code page", "<a>\xE4\xB8\xAD</a>", "S(,a)T(?)E(,a)", true},
      {"Windows-1252 without a declaration", "<a n=\"\xFC\">\xE4\x80 \x9C</a>",
       "S(,a|,n=\xFC)T(\xE4\x80 \x9C)E(,a)", true},
      {"declared windows-1252", "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><a>\x80\xE4</a>",
       "S(,a)T(\x80\xE4)E(,a)", true},
      {"declared UTF-8 that is not", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE4</a>",
       "S(,a)", false},
  };
  for (const Snippet& s : snippets) {
    // A fresh reader for each snippet keeps the log and error of one from reaching the next.
    EventLog r;
    // The length is passed along, so bytes behind an embedded zero are within the buffer and the
    // reader itself has to stop there.
    EXPECT_EQ(r.ParseBuffer(s.xml.data(), s.xml.size()), s.ok) << s.what;
    EXPECT_EQ(r.log, s.events) << s.what;
    EXPECT_EQ(r.GetParseError().bFailed, !s.ok) << s.what;
    EXPECT_EQ(r.GetParseError().Text().empty(), s.ok) << s.what;
  }
}

TEST(XmlReader, OneReportOfTheFirstError) {
  EventLog r;
  const std::string xml = "<a>\n  <b></a>\n<c></d>";
  EXPECT_FALSE(r.ParseBuffer(xml.data(), xml.size()));
  const XmlParseError& e = r.GetParseError();
  EXPECT_EQ(e.nLine, 2);
  // Columns count from 1 and point at the name in the end tag: two blanks, "<b>" in 3 to 5, "</"
  // in 6 and 7, then a in 8.
  EXPECT_EQ(e.nColumn, 8);
  EXPECT_EQ(e.strMessage, "mismatched tag");
  EXPECT_EQ(e.Text(), "line 2, column 8: mismatched tag");
  EXPECT_EQ(r.log, "S(,a)S(,b)");

  // The next parse starts without it; the caller's data is untouched.
  const std::string good = "<a>1</a>";
  const std::string copy = good;
  EXPECT_TRUE(r.ParseBuffer(good.data(), good.size()));
  EXPECT_FALSE(r.GetParseError().bFailed);
  EXPECT_EQ(good, copy);
}

TEST(XmlReader, LargeDocumentsHundredsOfAttributesDeepNesting) {
  // The root r holds a chain of 20000 nested n elements, followed by one leaf whose text is 70000
  // characters long.
  std::string xml = "<r";
  for (int i = 0; i < 500; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  xml += ">";
  for (int i = 0; i < 20000; ++i) xml += "<n>";
  xml += "deep";
  for (int i = 0; i < 20000; ++i) xml += "</n>";
  xml += "<leaf>" + std::string(70000, 'x') + "</leaf></r>";

  // Counts events instead of logging them, which keeps failure messages short for a document this
  // size.
  struct Counter : CXmlReader {
    int attributes = 0, starts = 0, ends = 0, depth = 0, maxDepth = 0;
    std::string lastAttribute, text;
    void OnStartElement(const char*, const char*, const XmlAttribute* a) override {
      ++starts;
      // The depth is raised before it is compared, so the root counts as 1.
      maxDepth = std::max(maxDepth, ++depth);
      for (; a->name; ++a, ++attributes) lastAttribute = std::string(a->name) + "=" + a->value;
    }
    // Four characters and a bar per call show how often text arrives: a long text delivered in
    // pieces would leave more than one "xxxx|".
    void OnText(const char* t) override { text += std::string(t).substr(0, 4) + "|"; }
    void OnEndElement(const char*, const char*) override {
      ++ends;
      --depth;
    }
  } r;
  ASSERT_TRUE(r.ParseBuffer(xml.data(), xml.size())) << r.GetParseError().Text();
  EXPECT_EQ(r.attributes, 500);
  EXPECT_EQ(r.lastAttribute, "a499=499");
  // r, 20000 times n, and leaf make 20002.
  EXPECT_EQ(r.starts, 20002);
  EXPECT_EQ(r.ends, 20002);
  // r plus the 20000 nested n; leaf opens after they have closed, at depth 2 only.
  EXPECT_EQ(r.maxDepth, 20001);
  EXPECT_EQ(r.text, "deep|xxxx|");
}

}  // namespace
