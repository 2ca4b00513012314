// A task of ours started on Qt's global pool: the check must name it.
#include <QThreadPool>

void StartPictureTask(QRunnable* task) {
  QThreadPool::globalInstance()->start(task);
}
