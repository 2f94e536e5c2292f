// The job window TPrn: the preview window ("Seitenansicht") in which the user
// looks at a job. It shows the job it is given (the library state owns the
// job) and forwards its buttons to it; the engine lives in engine/PrintJob.
//
// The code is split by concern into files that share this prefix:
//   Prnform2_window.cpp  the window: controls, buttons, keys, close
//   Prnform2_zoom.cpp    the zoom controls and the sheet's place in the window
#pragma once

#include "engine/PrintJob.h"

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QKeyEvent;
class QCloseEvent;
class QShowEvent;
class TGaugeForm;

namespace peldo {
class PageView;  // the widget behind Viewer (Prnform2_window.cpp)
class PreviewBrowsing;  // page keys, wheel and the sheet's menu (Prnform2_keys.cpp)
}

class TPrn : public QWidget, public peldo::JobView {
 public:
  explicit TPrn(peldo::PrintJob& job, QWidget* parent = nullptr);
  ~TPrn() override;

  // The job this window shows.
  peldo::PrintJob& Job;
  // Called when the window closes: the job's life ends with it.
  std::function<void()> OnClose;
  // The job's progress window, which a print from this window keeps modal
  // to it.
  void SetProgressWindow(TGaugeForm* gauge);

  // ---- Controls (Prnform2_window.cpp builds them) ----------------------------
  QWidget* TopPanel = nullptr;
  QToolButton* btFirst = nullptr;
  QToolButton* btPrior = nullptr;
  QToolButton* btNext = nullptr;
  QToolButton* btLast = nullptr;
  QToolButton* btGoTo = nullptr;
  QToolButton* btPrint = nullptr;
  QToolButton* btClose = nullptr;
  QLabel* lbZoom = nullptr;
  QComboBox* Zoomlist = nullptr;
  QScrollBar* ZoomScroll = nullptr;
  QScrollArea* ScrollBox2 = nullptr;   // grey area around the sheet
  QFrame* Shadow = nullptr;            // black panel behind the sheet
  QWidget* ScrollBox1 = nullptr;       // the white sheet
  peldo::PageView* Viewer = nullptr;   // shows the job's preview image
  QWidget* BottomPanel = nullptr;
  QLabel* SeitenPanel = nullptr;
  QLabel* DatumPanel = nullptr;
  QWidget* SearchBar = nullptr;        // "Suchen:", shown by Ctrl+F
  QLineEdit* edSuchen = nullptr;
  QLabel* lbSuche = nullptr;           // "nicht gefunden", "gefunden auf Seite n"

  // True while the print button's print runs; the window cannot be closed then.
  bool PrintRunning() const { return printRunning_; }

  // ---- Zoom (Prnform2_zoom.cpp) ----------------------------------------------
  // The change of either zoom control: brings the other into step and applies
  // the chosen zoom when it differs from the one applied.
  void ZoomlistChange(QObject* sender);
  // The zoom the controls show, 1.0 for 100 %; 0 when the item is no zoom.
  double ChosenZoom() const;
  // Applies a zoom to the job's preview and places the sheet for it.
  void ApplyZoom(double zoom, bool redraw = true);
  void FormResize(QObject* sender);
  // "Seitenbreite" and "Ganze Seite": the largest zoom step at which the
  // sheet's width, or the whole sheet, fits the window.
  void FitWidth();
  void FitPage();
  int FittingZoomIndex(bool wholePage) const;

  // ---- Window (Prnform2_window.cpp) ------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  // Esc closes the window; true when the key was consumed.
  bool FormKeyDown(QKeyEvent* event);
  void btFirstClick();
  void btPriorClick();
  void btNextClick();
  void btLastClick();
  void btGoToClick();
  void btPrintClick();
  void btCloseClick();
  // Prints pages first..last in one document and stays open at the page
  // shown; false when nothing was printed. Like the print button's print it
  // cannot be closed while it runs.
  bool PrintPages(int16_t first, int16_t last);
  void ShowPage(int16_t page) { Job.ShowPage(page); }
  // The keyboard back on the sheet, as after every dialog of the window.
  void FocusSheet();

  // ---- Search (Prnform2_search.cpp) ------------------------------------------
  // Ctrl+F: the search field, with the keyboard.
  void OpenSearch();
  // Enter, F3 (forward) and Shift+F3: shows the next page, after the shown
  // one and round to it, whose text holds every word of the field, case
  // alike; says "nicht gefunden" when there is none.
  void FindNext(bool forward);
  // The search field's Enter and Esc; true when the key was one of them.
  bool SearchKey(QKeyEvent* key);
  // Where the words last found stand on the shown page, in sheet pixels;
  // empty while no search has found them.
  const std::vector<QRect>& SearchMarks() const { return searchMarks_; }

  // ---- What the job asks of its window ---------------------------------------
  int ScreenPixPerInchX() const override;
  int ScreenPixPerInchY() const override;
  void PreviewStarting() override;
  void SetPageStatus(const std::string& text) override;
  void ShownPageChanged() override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSearchBar(QWidget* parent);
  // Marks the found words on the page as now drawn (after a page change or
  // a zoom), or clears the marks when no words are to be marked.
  void MarkFoundWords(const QStringList& words);
  QStringList markedWords_;
  std::vector<QRect> searchMarks_;
  bool searching_ = false;
  bool searchCancelled_ = false;

  // The progress window modal to this window for the length of a print.
  class GaugeOverWindow {
   public:
    explicit GaugeOverWindow(TPrn* window);
    ~GaugeOverWindow();
    GaugeOverWindow(const GaugeOverWindow&) = delete;
    GaugeOverWindow& operator=(const GaugeOverWindow&) = delete;

   private:
    QPointer<TGaugeForm> gauge_;
    bool owned_ = false;
  };
  // The last print was stopped by the progress window's "Abbruch".
  bool PrintCancelledByUser() const;

  bool printRunning_ = false;
  QPointer<TGaugeForm> progressWindow_;
};

namespace peldo {
// The first page, from the one after 'from' on (forward) or before it, and
// round to 'from' itself, whose text holds every word, case alike; 0 when
// none does or 'cancelled' (asked now and then) says so. Reads the
// transcript through the page index and draws nothing.
int FindPage(PrintJob& job, int from, bool forward, const QStringList& words,
             const std::function<bool()>& cancelled);
// Where the words stand in the texts, case alike, each occurrence cut to its
// text's box, in the texts' pixels.
std::vector<QRect> TextMarks(const std::vector<ShownText>& texts, const QStringList& words);
}  // namespace peldo
