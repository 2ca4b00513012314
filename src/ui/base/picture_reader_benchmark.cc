// Pictures through the picture reader and its decoder process, beside the
// same reads in this process (QImageReader on the file's bytes with the
// same decoder and size: what a reader without a decoder process does):
// 500 avatars (512 x 512 photos, JPEG and PNG, into 64 x 64) and 50 pages
// (1920 x 1080 photos, JPEG and PNG, at their size), by 1, 2 and 4 callers
// at once (threads sharing the pictures out). The two take turns, several
// runs each; the median ratios are printed. Then the first picture
// after a program's start: a fresh process of this program reads one
// avatar, starting its decoder on the way. It prints how many decoders
// read the pictures of each number of callers.
//
//   build-release/src/ui/picture_reader_benchmark [runs]

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include "base/files/scoped_temp_dir.h"
#include "base/test/median.h"
#include "ui/base/picture_reader.h"
#include "ui/picture_decoder/test/picture_fixtures.h"

namespace {

double NowMs() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Picture {
  QString path;
  const char* format;
  QSize box;
  Qt::AspectRatioMode mode;
  ui::PictureUse use;
};

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The same read in this process: the file's bytes, the one decoder, the
// size the reader asks for.
QImage ReadHere(const Picture& picture) {
  QFile file(picture.path);
  if (!file.open(QIODevice::ReadOnly))
    return QImage();
  QBuffer buffer;
  buffer.setData(file.readAll());
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, picture.format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setScaledSize(ui::PictureReadSize(reader.size(), picture.box, picture.mode));
  return reader.read();
}

// The decoders that read pictures: a decoder that is not reused costs its
// start (about 15 ms) on the next picture.
std::mutex g_decoders_lock;
std::set<pid_t> g_decoders;

QImage ReadThroughTheDecoder(const Picture& picture) {
  QImage image = ui::ReadBoundedPicture(picture.path, picture.box, picture.mode, picture.use);
  const pid_t decoder = ui::LastPictureDecoderMeasure().decoder_pid;
  std::lock_guard<std::mutex> hold(g_decoders_lock);
  g_decoders.insert(static_cast<pid_t>(decoder));
  return image;
}

// The milliseconds |read| takes for every picture of |pictures|, by
// |callers| threads at once each taking the next picture, or -1 when one
// is not read.
double TimeReads(const std::vector<Picture>& pictures, QImage (*read)(const Picture&),
                 int callers = 1) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    for (size_t i; (i = next++) < pictures.size();) {
      if (read(pictures[i]).isNull()) {
        fprintf(stderr, "not read: %s\n", pictures[i].path.toStdString().c_str());
        failed = true;
      }
    }
  };
  const double start = NowMs();
  std::vector<std::thread> threads;
  for (int i = 1; i < callers; ++i)
    threads.emplace_back(work);
  work();
  for (std::thread& thread : threads)
    thread.join();
  return failed ? -1 : NowMs() - start;
}

// In a fresh process: the first avatar read, its decoder started for it.
int ReadFirstPicture(int argc, char** argv, const char* path) {
  const double start = NowMs();
  QCoreApplication application(argc, argv);
  const double app_ms = NowMs() - start;
  const QImage image = ui::ReadBoundedPicture(QString::fromUtf8(path), QSize(64, 64),
                                              Qt::KeepAspectRatioByExpanding, ui::PictureUse::kIcon);
  printf("FIRST %.2f %.2f %d\n", app_ms, NowMs() - start, image.isNull() ? 0 : 1);
  return 0;
}

// Runs this program anew for its first picture: the milliseconds from its
// main to the picture, or -1.
double FirstPictureMs(const char* self, const QString& path) {
  int out[2];
  if (pipe(out) != 0)
    return -1;
  const std::string file = path.toStdString();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl(self, self, "--first-picture", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string output;
  char piece[256];
  for (ssize_t got; (got = read(out[0], piece, sizeof(piece))) > 0;)
    output.append(piece, static_cast<size_t>(got));
  close(out[0]);
  waitpid(child, nullptr, 0);
  double app_ms = 0, total_ms = 0;
  int read = 0;
  if (sscanf(output.c_str(), "FIRST %lf %lf %d", &app_ms, &total_ms, &read) != 3 || !read)
    return -1;
  return total_ms;
}

using base::test::Median;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--first-picture") == 0)
    return ReadFirstPicture(argc, argv, argv[2]);
  const int runs = argc >= 2 ? std::max(1, atoi(argv[1])) : 7;
  QCoreApplication application(argc, argv);
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir())
    return 1;
  const QString folder = QString::fromStdString(dir.GetPath().value());
  const QByteArray avatar_jpeg = ui_test::Photo(512, 512, "JPEG");
  const QByteArray avatar_png = ui_test::Photo(512, 512, "PNG");
  const QByteArray page_jpeg = ui_test::Photo(1920, 1080, "JPEG");
  const QByteArray page_png = ui_test::Photo(1920, 1080, "PNG");
  std::vector<Picture> avatars, pages;
  for (int i = 0; i < 500; ++i) {
    const bool jpeg = i % 2 == 0;
    const QString path = folder + QStringLiteral("/avatar%1").arg(i);
    if (!Write(path, jpeg ? avatar_jpeg : avatar_png))
      return 1;
    avatars.push_back({path, jpeg ? "jpeg" : "png", QSize(64, 64), Qt::KeepAspectRatioByExpanding,
                       ui::PictureUse::kIcon});
  }
  for (int i = 0; i < 50; ++i) {
    const bool jpeg = i % 2 == 0;
    const QString path = folder + QStringLiteral("/page%1").arg(i);
    if (!Write(path, jpeg ? page_jpeg : page_png))
      return 1;
    pages.push_back({path, jpeg ? "jpeg" : "png", QSize(1920, 1080), Qt::IgnoreAspectRatio,
                     ui::PictureUse::kPage});
  }
  // A first round of each warms the page cache and starts the decoders.
  if (TimeReads(avatars, &ReadHere) < 0 || TimeReads(avatars, &ReadThroughTheDecoder) < 0 ||
      TimeReads(pages, &ReadHere) < 0 || TimeReads(pages, &ReadThroughTheDecoder) < 0) {
    return 1;
  }
  for (const int callers : {1, 2, 4}) {
    {
      std::lock_guard<std::mutex> hold(g_decoders_lock);
      g_decoders.clear();
    }
    std::vector<double> avatar_ratios, page_ratios, all_ratios;
    std::vector<double> avatar_ms, avatar_here_ms, page_ms, page_here_ms;
    for (int run = 0; run < runs; ++run) {
      const double here_a = TimeReads(avatars, &ReadHere, callers);
      const double ours_a = TimeReads(avatars, &ReadThroughTheDecoder, callers);
      const double here_p = TimeReads(pages, &ReadHere, callers);
      const double ours_p = TimeReads(pages, &ReadThroughTheDecoder, callers);
      if (here_a < 0 || ours_a < 0 || here_p < 0 || ours_p < 0)
        return 1;
      avatar_ms.push_back(ours_a);
      avatar_here_ms.push_back(here_a);
      page_ms.push_back(ours_p);
      page_here_ms.push_back(here_p);
      avatar_ratios.push_back(ours_a / here_a);
      page_ratios.push_back(ours_p / here_p);
      all_ratios.push_back((ours_a + ours_p) / (here_a + here_p));
      printf("%d at once, run %d: 500 avatars %.1f ms (here %.1f ms), 50 pages %.1f ms (here %.1f ms)\n",
             callers, run + 1, ours_a, here_a, ours_p, here_p);
    }
    printf("%d at once, through the decoder / in this process, median of %d: avatars %.2f (%.1f ms "
           "vs %.1f ms), pages %.2f (%.1f ms vs %.1f ms), all %.2f (goal at most 1.5)\n",
           callers, runs, Median(avatar_ratios), Median(avatar_ms), Median(avatar_here_ms),
           Median(page_ratios), Median(page_ms), Median(page_here_ms), Median(all_ratios));
    std::lock_guard<std::mutex> hold(g_decoders_lock);
    printf("%d at once: %zu decoders read %d pictures\n", callers, g_decoders.size(),
           runs * static_cast<int>(avatars.size() + pages.size()));
  }
  std::vector<double> first_ms;
  for (int run = 0; run < runs; ++run) {
    const double ms = FirstPictureMs(argv[0], avatars[run % 2].path);
    if (ms < 0) {
      fprintf(stderr, "a fresh process read no first picture\n");
      return 1;
    }
    first_ms.push_back(ms);
  }
  printf("first picture after a program's start, its decoder started for it, median of %d: %.1f ms "
         "(goal within 150 ms)\n",
         runs, Median(first_ms));
  return 0;
}
