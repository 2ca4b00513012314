#include "ui/share_doc/share_doc_test_util.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "ui/share_doc/zuv_voip_document_sharedoc_info_manager.h"

namespace share_doc_test {

namespace {

uint32_t Crc32(const QByteArray& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char byte : data) {
    // char may be signed; without the cast a byte such as 0x89 would sign-extend and disturb the
    // upper 24 bits as well.
    crc ^= static_cast<uint8_t>(byte);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// PNG stores integers most significant byte first: 30000 (0x7530) is appended as 00 00 75 30.
void AppendBigEndian(QByteArray* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->append(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the body alone, while the checksum covers type and body together, hence the
// joined copy.
void AppendChunk(QByteArray* out, const char* type, const QByteArray& body) {
  AppendBigEndian(out, static_cast<uint32_t>(body.size()));
  QByteArray typed(type);
  typed.append(body);
  out->append(typed);
  AppendBigEndian(out, Crc32(typed));
}

}  // namespace

bool WritePicture(const QString& path, const QSize& size, const QColor& colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.setPen(QPen(colour.darker(200), 4));
  // The pen is 4 wide and centred on the outline, so the inset keeps the whole frame inside the
  // image.
  painter.drawRect(image.rect().adjusted(2, 2, -3, -3));
  painter.end();
  return image.save(path, "PNG");
}

bool WriteHugePngHeader(const QString& path, uint32_t width, uint32_t height) {
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  QByteArray header;
  AppendBigEndian(&header, width);
  AppendBigEndian(&header, height);
  header.append(static_cast<char>(8));  // bit depth
  header.append(static_cast<char>(2));  // RGB
  header.append(3, '\0');               // compression, filter, interlace
  AppendChunk(&png, "IHDR", header);
  // A bare two-byte zlib header with no data behind it, and no IEND chunk follows.
  AppendChunk(&png, "IDAT", QByteArray("\x78\x9c", 2));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

FakeShareDocFiles::FakeShareDocFiles() = default;
FakeShareDocFiles::~FakeShareDocFiles() {
  // Partial files the page loader kept are the fake's to remove.
  for (const std::string& path : partial_files)
    QFile::remove(QString::fromStdString(path));
}

void FakeShareDocFiles::DownloadByUrl(const std::string& url, const Done& done,
                                      const Progress&) {
  downloads.push_back(url);
  if (held.count(url)) {
    waiting_.emplace_back(url, done);
    return;
  }
  Answer(url, done);
}

void FakeShareDocFiles::ReleaseHeld() {
  // Emptying both containers first means a second release answers nothing twice.
  held.clear();
  std::vector<std::pair<std::string, Done>> waiting;
  waiting.swap(waiting_);
  for (const auto& download : waiting)
    Answer(download.first, download.second);
}

void FakeShareDocFiles::Answer(const std::string& url, const Done& done) {
  // An unseen URL gets a count of 0 here. With a count of 2 and a listed page, two downloads fail
  // and the third succeeds; an unlisted URL fails whatever its count.
  int& failing = failures[url];
  auto page = pages.find(url);
  if (failing > 0 || page == pages.end()) {
    if (failing > 0)
      --failing;
    const QString partial =
        QDir::temp().filePath(QString("share_doc_partial_%1_%2.part")
                                  .arg(reinterpret_cast<quintptr>(this))
                                  .arg(next_partial_++));
    QFile file(partial);
    if (file.open(QIODevice::WriteOnly))
      file.write("part");
    partial_files.push_back(partial.toStdString());
    const std::string path = partial.toStdString();
    QTimer::singleShot(0, [done, path] { done.Run(7, std::string(), path); });
    return;
  }
  const std::string path = page->second.toStdString();
  QTimer::singleShot(0, [done, path] { done.Run(0, std::string(), path); });
}

void FakeShareDocFiles::UploadLocalFile(const std::string& path, const Done& done,
                                        const Progress& progress) {
  uploads.push_back({path, done, progress});
}

bool FakeShareDocFiles::StopUpload(const std::string& path) {
  stopped.push_back(path);
  return true;
}

ScopedShareDocFiles::ScopedShareDocFiles(zuv::ShareDocFiles* files) {
  zuv::SetShareDocFilesForTesting(files);
}

// Installs null rather than what was there before, so these scopes must not be nested.
ScopedShareDocFiles::~ScopedShareDocFiles() {
  zuv::SetShareDocFilesForTesting(nullptr);
}

FakeWindow::FakeWindow() : widget_(std::make_unique<QWidget>()) {}
FakeWindow::~FakeWindow() = default;

zuv::ZuvVoipDocumentSharedocInfoManager* FakeWindow::makeSharedocInfoManager(QObject* parent) {
  return new zuv::ZuvVoipDocumentSharedocInfoManager(parent);
}

}  // namespace share_doc_test
