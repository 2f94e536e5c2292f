// The widget behind Viewer: it shows the job window's preview image, which
// the engine draws into through ViewerCanvas.
#pragma once

#include <QWidget>

class TPrn;

namespace peldo {

class PageView : public QWidget {
 public:
  PageView(TPrn* owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPrn* owner_;
};

}  // namespace peldo
