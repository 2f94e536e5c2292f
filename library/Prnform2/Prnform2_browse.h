// What the preview adds for its users beyond its buttons: page keys that
// work whichever control has the focus, paging and zooming by wheel, and a
// context menu on the sheet that prints a page, a range or a PDF file.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QScrollArea;
class QWheelEvent;
class TPrn;

namespace peldo {

struct PrintRequest;

class PreviewBrowsing : public QObject {
 public:
  // Watches the window's controls; lives as long as the window.
  explicit PreviewBrowsing(TPrn* window);

  // Keys, wheel and context menu (Prnform2_keys.cpp).
  bool PageKey(QKeyEvent* event);    // Ctrl+PgDn/PgUp/Home/End anywhere
  bool SheetKey(QKeyEvent* event);   // PgDn/PgUp/Space on the sheet
  bool SheetWheel(QWheelEvent* event);

  // The context menu of the sheet and what its entries do (Prnform2_menu.cpp).
  QMenu* BuildMenu();
  void ShowMenu(const QPoint& globalPos);
  void PrintShownPage();
  void PrintWithDialog();
  void SaveAsPdf();
  // Prints pages first..last, 'copies' times, onto printer 'printerIndex'
  // (or into the PDF file 'pdfPath'); the window stays open.
  void PrintRange(const PrintRequest& request);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One page down or up on the sheet, on to the next or previous page at
  // the page's end; false when nothing moved.
  bool scrollOrTurn(bool down);

  TPrn* window_;
  QPointer<QScrollArea> sheet_;  // gone first when the window is taken apart
  int zoomWheelRest_ = 0;  // wheel angle not yet spent on a zoom step
  int pageWheelRest_ = 0;  // wheel angle at a page's end not yet spent on a page
};

}  // namespace peldo
