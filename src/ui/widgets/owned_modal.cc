/*
 * Runs the dialog under a QPointer, so the answer is read and the dialog deleted only if it
 * outlived its loop.
 */
#include "ui/widgets/owned_modal.h"

#include <QDialog>
#include <QPointer>

#include "base/logging.h"

int ExecOwnedModal(QDialog* dialog, const std::function<void()>& read) {
  if (!dialog)
    return QDialog::Rejected;
  // Deleted here, after |read|, not by exec() itself.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  const QPointer<QDialog> guard(dialog);
  const int result = dialog->exec();
  // Null once the dialog is destroyed; |dialog| itself would dangle unnoticed.
  if (!guard) {
    LOG(WARNING) << "[UI] a modal dialog was deleted with its parent while it ran; "
                    "no answer is given";
    return QDialog::Rejected;
  }
  if (read)
    read();
  delete guard.data();
  return result;
}
