// TODO: progress window
#include "Gauge.h"
// A parent that is not null owns the dialog and deletes it with itself.
TGaugeForm::TGaugeForm(QWidget* parent) : QDialog(parent) {}
TGaugeForm::~TGaugeForm() = default;
void TGaugeForm::OpenGauge(const std::string&, int32_t, bool) {}
void TGaugeForm::SetStatusText(const std::string&) {}
void TGaugeForm::SetGaugePos(int32_t) {}
void TGaugeForm::CloseGauge() {}
void TGaugeForm::buttonClick() {}
// These three return 0 whatever OpenGauge or SetGaugePos was given.
int32_t TGaugeForm::GaugeMin() const { return 0; }
int32_t TGaugeForm::GaugeMax() const { return 0; }
int32_t TGaugeForm::GaugePos() const { return 0; }
