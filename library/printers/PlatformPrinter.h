// The platform's printer object as a job's printer.
#pragma once

#include "engine/JobDevices.h"

namespace peldo {

class Printer;

class PlatformPrinter : public JobPrinter {
 public:
  explicit PlatformPrinter(Printer& printer) : printer_(printer) {}

  // The process-wide printer that the job-control words select.
  static PlatformPrinter& Global();

  bool PixPerInch(int& x, int& y) override;
  bool PageSizePx(int& width, int& height) override;
  bool PrintingOffset(int& x, int& y) override;
  void SetViewportOrigin(int x, int y) override;
  void SetTitle(const std::string& title) override;
  void SetArchive(const JobArchive& archive) override;
  bool BeginDoc() override;
  bool NewPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
  bool Printing() const override;
  Canvas& GetCanvas() override;

 private:
  Printer& printer_;
};

}  // namespace peldo
