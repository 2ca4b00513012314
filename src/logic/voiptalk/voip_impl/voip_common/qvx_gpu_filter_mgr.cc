/*
 * Keeps the current camera filter as a class name and builds filter objects from it on request.
 * The constructor fills the list of known names and then loads the saved one; both switchFilter
 * overloads change the name and save it at once. A name that can't be used falls back to
 * pass-through when loading or switching, while setCurrFilterClassName stores its argument
 * unchecked and unsaved. Without a documents folder the paths are empty, loading and saving do
 * nothing, and the mode lasts only as long as the object.
 */
#include "logic/voiptalk/voip_impl/voip_common/qvx_gpu_filter_mgr.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>

#include "base/logging.h"
#include "logic/voiptalk/voip_impl/voip_common/gpu_image_filter.h"

namespace imeeting {

namespace {

constexpr char kFilterFolder[] = "GPUFilter";
constexpr char kModeFileName[] = "filter_mode.cache";

#if defined(LUMORA_GPU_PROCESSING)
constexpr bool kGpuProcessing = true;
#else
constexpr bool kGpuProcessing = false;
#endif

// The first matching row sets the filter up; a filter matches the kinds it
// derives from, so the sketch filter takes the edge row's strength.
struct FilterSetting {
  const char* kind;
  // Receives the base pointer and casts it down, so it may be called only on a filter that matched
  // kind.
  std::function<void(QvxGPUFilter*, float)> apply;
  float value;
};

// Compares the exact class name, with no regard to derived kinds. A new mode needs a branch here
// as well as an entry in initConfig.
std::unique_ptr<QvxGPUFilter> MakeFilter(const QString& name) {
  const std::string kind = name.toStdString();
  if (kind == QvxGPUFilter::kClassName)
    return std::make_unique<QvxGPUFilter>();
  if (kind == QvxGPUBilateralFilter::kClassName)
    return std::make_unique<QvxGPUBilateralFilter>();
  if (kind == QvxGPUSketchFilter::kClassName)
    return std::make_unique<QvxGPUSketchFilter>();
  if (kind == QvxGPUBulgeDistortionFilter::kClassName)
    return std::make_unique<QvxGPUBulgeDistortionFilter>();
  return nullptr;
}

}  // namespace

// Before C++17 a static constexpr member needs this definition once it is odr-used, for example
// bound to a reference.
constexpr int QvxGPUFilterMgr::kMaxModeFileBytes;

QString YbqFileDefine::docPath() {
  const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
  if (folders.isEmpty() || folders.first().isEmpty())
    return QString();
  QString folder = folders.first();
  // Expands a leading tilde, which file calls don't do themselves: with the home folder /home/u,
  // "~/Documents" becomes "/home/u/Documents".
  if (folder.startsWith("~"))
    folder.replace(0, 1, QDir::homePath());
  return folder;
}

QString YbqFileDefine::pathOfGPUFilter() {
  const QString documents = docPath();
  return documents.isEmpty() ? QString() : QDir(documents).filePath(kFilterFolder);
}

QvxGPUFilterMgr* QvxGPUFilterMgr::sharedInstance() {
  // The folder is looked up once, on the first call; a documents folder that changes later is not
  // followed.
  static QvxGPUFilterMgr* const shared = new QvxGPUFilterMgr(YbqFileDefine::pathOfGPUFilter());
  return shared;
}

QvxGPUFilterMgr::QvxGPUFilterMgr(const QString& filter_folder) : filter_folder_(filter_folder) {
  // Must come before loadFilterMode, which checks the saved name against this list and would
  // reject every name while it is empty.
  initConfig();
  loadFilterMode();
}

void QvxGPUFilterMgr::initConfig() {
  // The order here is the order in which switchFilter cycles. Assigning rather than appending
  // keeps a repeated call from doubling the entries.
  mFilterClassInfoArray = QStringList{
      QString::fromLatin1(QvxGPUFilter::kClassName), QString::fromLatin1(QvxGPUBilateralFilter::kClassName),
      QString::fromLatin1(QvxGPUSketchFilter::kClassName),
      QString::fromLatin1(QvxGPUBulgeDistortionFilter::kClassName)};
}

QString QvxGPUFilterMgr::DefaultName() const {
  return QString::fromLatin1(QvxGPUFilter::kClassName);
}

QString QvxGPUFilterMgr::filterModefilePath() const {
  return filter_folder_.isEmpty() ? QString() : QDir(filter_folder_).filePath(kModeFileName);
}

void QvxGPUFilterMgr::loadFilterMode() {
  // Set first, so that each early return below leaves pass-through selected.
  mCurrFilterClassName = DefaultName();
  const QString path = filterModefilePath();
  if (path.isEmpty())
    return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return;
  // One byte past the cap tells an oversized file from one at the cap.
  const QByteArray bytes = file.read(kMaxModeFileBytes + 1);
  if (bytes.size() > kMaxModeFileBytes) {
    LOG(WARNING) << "GPU filter mode file too large, pass-through mode";
    return;
  }
  // The whole content is the name, with no trimming: a trailing newline added by an editor makes
  // it unknown.
  const QString name = QString::fromUtf8(bytes);
  if (name.isEmpty())
    return;
  if (!IsKnown(name)) {
    LOG(WARNING) << "GPU filter mode unknown: " << name.left(64).toStdString() << ", pass-through mode";
    return;
  }
  mCurrFilterClassName = name;
}

void QvxGPUFilterMgr::saveFilterMode() {
  const QString path = filterModefilePath();
  if (path.isEmpty())
    return;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return;
  file.write(mCurrFilterClassName.toUtf8());
  // The old file is replaced only here. QSaveFile remembers a failed write and then refuses the
  // commit, which keeps the previous mode on disk.
  file.commit();
}

float BeautyLevelToNormalizationFactor(int level) {
  // Clamped first, so the result stays between 2 and 12. Level 50 gives 12 - 5 = 7, the same value
  // as the bilateral row in createCurrModeFilter; level 130 counts as 100 and gives 2.
  const int bounded = level < 0 ? 0 : level > 100 ? 100 : level;
  return 12.0f - static_cast<float>(bounded) / 10.0f;
}

std::unique_ptr<QvxGPUFilter> QvxGPUFilterMgr::createCurrModeFilter() const {
  // Null is possible because setCurrFilterClassName accepts names outside the list.
  std::unique_ptr<QvxGPUFilter> filter = MakeFilter(mCurrFilterClassName);
  if (!filter)
    return nullptr;
  static const FilterSetting kSettings[] = {
      {QvxGPUBilateralFilter::kClassName,
       [](QvxGPUFilter* f, float v) { static_cast<QvxGPUBilateralFilter*>(f)->setDistanceNormalizationFactor(v); },
       7.0f},
      // Pixellate, polka-dot and halftone filters are not in this chain;
      // their rows (0.025, 0.021, 0.004) would come here.
      {QvxGPUSobelEdgeFilter::kClassName,
       [](QvxGPUFilter* f, float v) { static_cast<QvxGPUSobelEdgeFilter*>(f)->setEdgeStrength(v); }, 1.0f},
      {QvxGPUSketchFilter::kClassName,
       [](QvxGPUFilter* f, float v) { static_cast<QvxGPUSobelEdgeFilter*>(f)->setEdgeStrength(v); }, 1.2f},
      {QvxGPUBulgeDistortionFilter::kClassName,
       [](QvxGPUFilter* f, float v) { static_cast<QvxGPUBulgeDistortionFilter*>(f)->setScale(v); }, 0.4f},
  };
  for (const FilterSetting& setting : kSettings) {
    // This check is what makes the downcast in apply valid. A filter that matches no row is
    // returned with the values it was constructed with.
    if (filter->IsKindOf(setting.kind)) {
      setting.apply(filter.get(), setting.value);
      break;
    }
  }
  return filter;
}

void QvxGPUFilterMgr::switchFilter() {
  const int index = mFilterClassInfoArray.indexOf(mCurrFilterClassName);
  // indexOf gives -1 for a name outside the list. From the last of the four, (3 + 1) % 4 = 0 leads
  // back to the first, pass-through.
  if (index < 0 || index >= mFilterClassInfoArray.size())
    mCurrFilterClassName = DefaultName();
  else
    mCurrFilterClassName = mFilterClassInfoArray[(index + 1) % mFilterClassInfoArray.size()];
  saveFilterMode();
}

void QvxGPUFilterMgr::switchFilter(const QString* name) {
  // A null pointer here resets to pass-through, unlike the overload without arguments, which moves
  // on to the next mode.
  mCurrFilterClassName = name && IsKnown(*name) ? *name : DefaultName();
  saveFilterMode();
}

// With the build switch off this is a message for the user, not a class name. Code that needs the
// name itself has to use currFilterClassName.
QString QvxGPUFilterMgr::getCurrFilterName() const {
  if (kGpuProcessing)
    return mCurrFilterClassName;
  return QString::fromUtf8(u8"滤镜切换功能未开启，请打开编译开关 LUMORA_GPU_PROCESSING");
}

}  // namespace imeeting
