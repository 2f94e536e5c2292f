#include "dialogs/Accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace peldo {

namespace {

// The kind a widget of the library names for the factory.
constexpr const char* kKindProperty = "peldoAccessible";

const QCoreApplication* installedFor = nullptr;

// A top-level window of the library: a window (Qt would call it a client
// area), named by its title.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// A drop-down list named by its label, its item the value: Qt names a list
// without free text by its current item, so "100%" was all a reader said.
class NamedListAccessible : public QAccessibleWidget {
 public:
  explicit NamedListAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return box()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return box()->view() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return box()->view() && child && child->object() == box()->view() ? 0 : -1;
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType())
    return nullptr;
  const QVariant kind = object->property(kKindProperty);
  if (!kind.isValid())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  const QString name = kind.toString();
  if (name == QLatin1String("page"))
    return PageImageAccessible(widget);
  if (name == QLatin1String("gauge"))
    return GaugeAccessible(widget);
  if (name == QLatin1String("calendar"))
    return CalendarAccessible(widget);
  if (name == QLatin1String("window"))
    return new WindowAccessible(widget);
  if (name == QLatin1String("list") && qobject_cast<QComboBox*>(widget))
    return new NamedListAccessible(static_cast<QComboBox*>(widget));
  return nullptr;
}

}  // namespace

void UseAccessibility() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || installedFor == app)
    return;
  if (installedFor)
    QAccessible::removeFactory(Factory);
  QAccessible::installFactory(Factory);
  installedFor = app;
}

void RemoveAccessibility() {
  if (!installedFor)
    return;
  QAccessible::removeFactory(Factory);
  installedFor = nullptr;
}

}  // namespace peldo
