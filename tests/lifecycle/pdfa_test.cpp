// PDF/A and attached files, as a host asks for them: "pdfa;2b" or
// "pdfa;3b" (or PELDO16_PDFA) before "begin", "anhang;..." for each file.
// The files keep the rules of their part (our own checker,
// tests/data/pdf/check_pdfa.py), ghostscript converts them to PDF/A-2
// without a word, qpdf lists the invoice's XML with its bytes, and pikepdf
// reads the XMP's invoice fields back. An attachment that cannot go in makes
// "end" answer -1 with the reason, and nothing is published.
#include "job_fixture.h"

#include "files.h"

#include <QStandardPaths>

namespace lifecycle_test {
namespace {

bool Have(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

bool HavePikepdf() {
  int exit = 0;
  RunTool("/usr/bin/python3", {"-c", "import pikepdf"}, &exit);
  return exit == 0;
}

class PdfaTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ASSERT_EQ(_PRNCOM("pdfa;"), 0);
    ASSERT_EQ(_PRNCOM("anhang;"), 0);
  }
  void TearDown() override {
    _PRNCOM("pdfa;");
    _PRNCOM("anhang;");
    JobTest::TearDown();
  }
  // A short letter with a picture, printed directly; the path of its PDF, empty when none was published.
  std::string PrintLetter(int32_t* endAnswer = nullptr) {
    const std::string icon = peldo_test::DataPath("pictures", "ico_16x16_blue.ico");
    Send({"begin;1", "font;arial;;11", "T;20;150;Rechnung 4711 für Müller: 1.234,50 € – „danke“",
          "lf;2", "bild;20;60;30;70;" + icon, "lf;2", "font;times new roman;f;12",
          "T;20;150;Straße 12 · Ελληνικά · Кириллица"});
    const int32_t end = _PRNCOM("end");
    if (endAnswer)
      *endAnswer = end;
    const auto files = peldo::Printer::Global().LastOutputFiles();
    return files.empty() ? std::string() : files[0];
  }
  static std::string Check(const std::string& pdf, int part) {
    return RunTool("/usr/bin/python3", {QString::fromStdString(peldo_test::DataPath("pdf", "check_pdfa.py")),
                                        QString::fromStdString(pdf), QString::number(part)});
  }
};

TEST_F(PdfaTest, AnInvoiceIsAPdfA3FileWithItsXmlAttached) {
  if (!HavePikepdf() || !Have("qpdf"))
    GTEST_SKIP() << "python3-pikepdf and qpdf are needed";
  const std::string xml = "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryInvoice>Größe 4711</rsm:CrossIndustryInvoice>\n";
  const std::string xmlPath = Path("r4711.xml");
  ASSERT_TRUE(peldo_test::WriteBytes(xmlPath, xml));
  Send({"titel;Rechnung 4711", "pdfa;3b",
        "anhang;" + xmlPath + ";factur-x.xml;text/xml;Alternative;EN 16931"});
  int32_t end = 0;
  const std::string pdf = PrintLetter(&end);
  ASSERT_EQ(end, 0) << Answer("fehler");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(Check(pdf, 3), "ok\n");

  const std::string list = RunTool("qpdf", {"--list-attachments", QString::fromStdString(pdf)});
  EXPECT_EQ(list.substr(0, list.find(' ')), "factur-x.xml") << list;
  EXPECT_EQ(RunTool("qpdf", {"--show-attachment=factur-x.xml", QString::fromStdString(pdf)}), xml);

  const std::string fields = RunTool(
      "/usr/bin/python3",
      {"-c",
       "import sys, pikepdf\n"
       "fx = '{urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#}'\n"
       "with pikepdf.open(sys.argv[1]).open_metadata() as m:\n"
       "    print('|'.join(m.get(k, '-') for k in ['pdfaid:part', 'pdfaid:conformance', 'dc:title',\n"
       "          fx + 'DocumentType', fx + 'DocumentFileName', fx + 'Version', fx + 'ConformanceLevel']))\n",
       QString::fromStdString(pdf)});
  EXPECT_EQ(fields, "3|B|Rechnung 4711|INVOICE|factur-x.xml|1.0|EN 16931\n");
}

// Both parts, from the command word and from the environment; without
// either, no PDF/A is claimed.
TEST_F(PdfaTest, ThePartIsTheHostsOrTheEnvironments) {
  if (!HavePikepdf())
    GTEST_SKIP() << "python3-pikepdf is needed";
  struct Case {
    const char* line;  // sent before "begin"
    const char* env;   // PELDO16_PDFA, null for unset
    int part;          // 0: plain PDF
  };
  const Case cases[] = {
      {"pdfa;2b", nullptr, 2}, {"pdfa;3B", nullptr, 3}, {"pdfa;", "2b", 2},
      {"pdfa;3b", "2b", 3},    {"pdfa;", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + (c.env ? c.env : "-"));
    if (c.env)
      qputenv("PELDO16_PDFA", c.env);
    else
      qunsetenv("PELDO16_PDFA");
    Send({"titel;Brief", c.line});
    const std::string pdf = PrintLetter();
    qunsetenv("PELDO16_PDFA");
    ASSERT_FALSE(pdf.empty()) << Answer("fehler");
    const std::string faults = Check(pdf, c.part == 0 ? 2 : c.part);
    if (c.part == 0)
      EXPECT_NE(faults.find("XMP says part None"), std::string::npos) << faults;
    else
      EXPECT_EQ(faults, "ok\n");
  }
}

TEST_F(PdfaTest, GhostscriptConvertsItToPdfA2WithoutAWord) {
  if (!Have("gs"))
    GTEST_SKIP() << "ghostscript is needed";
  // Ghostscript 10.0 drops any information string with a character beyond
  // ASCII when it writes PDF/A, whoever wrote it, and says so: the title
  // here is plain.
  Send({"titel;Brief 4711", "pdfa;2b"});
  const std::string pdf = PrintLetter();
  ASSERT_FALSE(pdf.empty()) << Answer("fehler");
  int exit = 0;
  const std::string said = RunTool(
      "sh", {"-c",
             "gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 "
             "-sColorConversionStrategy=RGB -sDEVICE=pdfwrite -sOutputFile=\"$0.gs.pdf\" \"$0\" 2>&1",
             QString::fromStdString(pdf)},
      &exit);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(said, "");
  ::unlink((pdf + ".gs.pdf").c_str());
}

// Each way an attachment cannot go in: "end" answers -1, "fehler" names the
// file and the fault, and no PDF is left.
TEST_F(PdfaTest, AnAttachmentThatCannotGoInFailsTheJob) {
  const std::string xmlPath = Path("da.xml");
  ASSERT_TRUE(peldo_test::WriteBytes(xmlPath, "<a/>"));
  struct Case {
    std::vector<std::string> lines;
    const char* reason;  // part of "fehler"'s answer
  };
  const Case cases[] = {
      {{"pdfa;3b", "anhang;" + Path("fehlt.xml") + ";factur-x.xml;text/xml;Alternative;EN 16931"},
       "cannot be read"},
      {{"pdfa;2b", "anhang;" + xmlPath + ";daten.xml;text/xml;Data"}, "needs PDF/A-3"},
      {{"pdfa;3b", "anhang;" + xmlPath + ";factur-x.xml;text/xml;Alternative"}, "conformance level"},
      {{"pdfa;3b", "anhang;" + xmlPath + ";daten.xml;text/xml;Beilage"}, "relationship 'Beilage'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    Send(c.lines);
    int32_t end = 0;
    const std::string pdf = PrintLetter(&end);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(pdf, "");
    EXPECT_NE(Answer("fehler").find(c.reason), std::string::npos) << Answer("fehler");
    EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(", ").toStdString();
    // The attachments were the failed job's: the next job has none.
    Send({"pdfa;"});
    int32_t next = 0;
    EXPECT_FALSE(PrintLetter(&next).empty());
    EXPECT_EQ(next, 0) << Answer("fehler");
    for (const QString& f : Files("*.pdf"))
      ::unlink(Path(f.toStdString()).c_str());
  }
}

}  // namespace
}  // namespace lifecycle_test
