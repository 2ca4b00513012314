// Build tool: renders the SVG sources of the PNG and ICO entries of the
// resource set at their pixel sizes.
//
//   resource_painter JOBS_FILE
//
// Each line of JOBS_FILE is "png WxH SOURCE.svg TARGET.png" or
// "ico S1,S2,... SOURCE.svg TARGET.ico" (an icon holding one PNG image of
// each size). Exits non-zero on the first job that fails.

#include <stdio.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QtEndian>

namespace {

// Draws the SVG over the whole image. The fill is needed because a new QImage has undefined
// pixels, which would show through wherever the drawing is transparent.
QImage render(QSvgRenderer& renderer, int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, width, height));
  return image;
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Writes the low byte first, whatever the byte order of the machine: 0x0102 becomes 02 01.
void appendLE16(QByteArray* out, int value) {
  out->append(static_cast<char>(value & 0xff));
  out->append(static_cast<char>((value >> 8) & 0xff));
}

void appendLE32(QByteArray* out, quint32 value) {
  appendLE16(out, static_cast<int>(value & 0xffff));
  appendLE16(out, static_cast<int>(value >> 16));
}

// ICO: a directory of PNG-compressed images.
QByteArray icoBytes(QSvgRenderer& renderer, const QList<int>& sizes) {
  // All images are encoded before anything is written, because the directory in front of them
  // states their sizes and offsets.
  QList<QByteArray> images;
  for (int size : sizes)
    images.append(pngBytes(render(renderer, size, size)));
  QByteArray out;
  // The six-byte header: a reserved zero, type 1 for an icon, and the number of images.
  appendLE16(&out, 0);
  appendLE16(&out, 1);
  appendLE16(&out, sizes.size());
  // Image data starts after the header and one 16-byte entry per image; with three sizes the first
  // image is at 6 + 48 = 54.
  quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
  for (int i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each, and the format writes 256 as 0.
    const int side = sizes[i] >= 256 ? 0 : sizes[i];
    out.append(static_cast<char>(side));
    out.append(static_cast<char>(side));
    // No palette, then a reserved byte; after them come one colour plane and 32 bits per pixel.
    out.append('\0');
    out.append('\0');
    appendLE16(&out, 1);
    appendLE16(&out, 32);
    appendLE32(&out, static_cast<quint32>(images[i].size()));
    appendLE32(&out, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  // Must follow the order of the directory entries, since the offsets were added up in that order.
  for (const QByteArray& image : images)
    out.append(image);
  return out;
}

bool runJob(const QString& line) {
  // Fields are split at spaces with no quoting, so a path containing a space gives more than four
  // fields and the job is refused.
  const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (fields.size() != 4)
    return false;
  QSvgRenderer renderer(fields[2]);
  if (!renderer.isValid())
    return false;
  QByteArray bytes;
  if (fields[0] == QLatin1String("png")) {
    const QStringList size = fields[1].split(QLatin1Char('x'));
    if (size.size() != 2)
      return false;
    bytes = pngBytes(render(renderer, size[0].toInt(), size[1].toInt()));
  } else if (fields[0] == QLatin1String("ico")) {
    QList<int> sizes;
    for (const QString& s : fields[1].split(QLatin1Char(',')))
      sizes.append(s.toInt());
    bytes = icoBytes(renderer, sizes);
  } else {
    return false;
  }
  QFile target(fields[3]);
  // A short write counts as a failure too, not just a file that cannot be opened.
  return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QGuiApplication is built, which picks its platform plugin then; this lets
  // the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    fprintf(stderr, "usage: resource_painter JOBS_FILE\n");
    return 2;
  }
  QFile jobs(QString::fromLocal8Bit(argv[1]));
  if (!jobs.open(QIODevice::ReadOnly | QIODevice::Text)) {
    fprintf(stderr, "resource_painter: cannot read %s\n", argv[1]);
    return 1;
  }
  for (const QByteArray& raw : jobs.readAll().split('\n')) {
    // Trimming also turns the empty piece after the final newline, and lines of spaces only, into
    // lines to skip.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty())
      continue;
    // Stops here, so targets written by earlier jobs stay on disk. Exit code 1 covers this and an
    // unreadable jobs file; 2 means wrong usage.
    if (!runJob(line)) {
      fprintf(stderr, "resource_painter: failed: %s\n", raw.constData());
      return 1;
    }
  }
  return 0;
}
