// Fontconfig's configuration read on a thread of its own. A widget host that
// has shown no window yet reads it (some fifty XML files, several
// milliseconds) the first time Qt lays out a text, which the progress window
// of its first job does at "begin". Started as the job begins, the reading
// runs beside the job's own start and the building of the window, and the
// window only waits for what is left of it.
#pragma once

namespace peldo {

// Starts reading the configuration, once per process; nothing when it was
// started before.
void ReadFontConfigAhead();

// Returns once the reading started by ReadFontConfigAhead is done (at once
// when none was started). Called before the first use of fontconfig that
// would otherwise read the configuration a second time beside the thread.
void AwaitFontConfig();

}  // namespace peldo
