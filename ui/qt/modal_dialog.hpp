// A modal dialog on a Wayland desktop, where the compositor alone places
// windows: marked as one through GNOME's gtk_shell1, so that GNOME puts it
// over the window it belongs to, as it does GTK's. Elsewhere, or where the
// compositor offers no gtk_shell1, nothing is done.
#pragma once

class QWindow;

namespace doravel::ui {

// For a dialog's window that is shown and has not yet drawn its first frame.
void markAsModalDialog(QWindow* dialog);

}  // namespace doravel::ui
