// Runs a dialog made with new in a modal event loop of its own, and deletes
// it afterwards.
//
//   auto* box = new CustomMessageBox(row, ...);
//   bool block = false;
//   if (ExecOwnedModal(box, [&] { block = check->isChecked(); }) == QDialog::Accepted) ...
//
// A dialog with a parent goes with that parent, also while its loop runs
// (a list rebuilt, a window closed under it). It must therefore never live
// on the stack: here it is guarded instead, its answer is then
// QDialog::Rejected, as if cancelled, and |read| does not run, so nothing
// reads a deleted dialog and no caller acts on an answer nobody gave.
// Callers whose own object may have gone with the parent check their
// guard after the call, as after any nested event loop.
//
// Threading: GUI thread only.

#ifndef UI_WIDGETS_OWNED_MODAL_H_
#define UI_WIDGETS_OWNED_MODAL_H_

#include <functional>

class QDialog;

// |dialog|'s result, or QDialog::Rejected when it was deleted while it
// ran. |read|, when set, sees the answered dialog before it is deleted.
int ExecOwnedModal(QDialog* dialog, const std::function<void()>& read = nullptr);

#endif  // UI_WIDGETS_OWNED_MODAL_H_
