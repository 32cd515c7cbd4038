#pragma once

namespace doravel::ui {

// Names the application to Qt and to the desktop; call once the
// QApplication exists.
void nameApplication();

}  // namespace doravel::ui
