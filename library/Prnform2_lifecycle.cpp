/*
 * The job and pass steps have empty bodies, so calling them in any order changes no state.
 */
#include "Prnform2.h"
// TODO: lifecycle
void TPrn::StartJob(int16_t) {}
void TPrn::StartPrintPass() {}
void TPrn::StartRecordingPass() {}
void TPrn::StartPreviewPass() {}
void TPrn::FormFeed() {}
void TPrn::EndPass() {}
void TPrn::ResetOutput() {}
void TPrn::ShowPageStatus() {}
void TPrn::ReplayTranscript() {}
void TPrn::DeleteTranscript() {}
void ReleaseJobWindow() {}
