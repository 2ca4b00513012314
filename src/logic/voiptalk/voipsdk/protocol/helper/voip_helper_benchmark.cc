// Encode plus Decode of a signalling body (zlib, then AES-128-CBC under the
// session key) against the bare zlib and EVP calls that do the same work.
// After the run the ratio codec / bare is printed per body size; the codec
// should stay within 1.3 times the bare calls.

#include <openssl/evp.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/logging.h"
#include "logic/voiptalk/voipsdk/protocol/helper/voip_helper.h"

namespace {

namespace pb = meeting::voipsdk::cgi::pb;
using lumora::voip_protocol::DecodeVoipResponseBody;
using lumora::voip_protocol::EncodeVoipRequestBody;

const std::string kKey = "0123456789abcdef";

// Text-like bytes that deflate to about a third, as message bodies do.
std::string Body(size_t size) {
  static const char* const kWords[] = {"member", "room", "video", "audio",
                                       "status", "uuid", "route", "group"};
  std::mt19937 rng(static_cast<unsigned>(size));
  std::string body;
  while (body.size() < size) {
    body += kWords[rng() % 8];
    body += std::to_string(rng() % 100000);
  }
  body.resize(size);
  return body;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::string Aes(bool encrypt, const std::string& in) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, key, encrypt);
  std::string out(in.size() + 16, '\0');
  int len = 0;
  int tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(&out[0]);
  EVP_CipherUpdate(ctx.get(), o, &len,
                   reinterpret_cast<const unsigned char*>(in.data()),
                   static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx.get(), o + len, &tail);
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

void BM_CodecEncodeDecode(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const std::string package = EncodeVoipRequestBody(
        pb::Cmd_SCSyncResp, 1, 2, "device", 12, kKey, body, "1.0.0", "docker");
    std::string out;
    int ret = 0;
    uint64_t checked = 0;
    if (!DecodeVoipResponseBody(package, kKey, out, ret, checked) || out != body)
      state.SkipWithError("codec round trip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareZlibAndAes(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    uLongf packed_len = compressBound(body.size());
    std::string packed(packed_len, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_len,
              reinterpret_cast<const Bytef*>(body.data()), body.size(),
              Z_DEFAULT_COMPRESSION);
    packed.resize(packed_len);
    const std::string sealed = Aes(true, packed);
    const std::string opened = Aes(false, sealed);
    uLongf out_len = body.size();
    std::string out(out_len, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &out_len,
                   reinterpret_cast<const Bytef*>(opened.data()),
                   opened.size()) != Z_OK ||
        out != body)
      state.SkipWithError("bare round trip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Repeated so that the ratio can use each side's fastest repetition, which
// a busy machine disturbs least.
BENCHMARK(BM_CodecEncodeDecode)->Arg(1024)->Arg(10240)->Repetitions(5);
BENCHMARK(BM_BareZlibAndAes)->Arg(1024)->Arg(10240)->Repetitions(5);

// Prints as usual and keeps each benchmark's lowest CPU time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred)
        continue;
      const std::string name =
          run.run_name.function_name + "/" + run.run_name.args;
      const double time = run.GetAdjustedCPUTime();
      auto it = times_.find(name);
      if (it == times_.end() || time < it->second)
        times_[name] = time;
    }
  }
  void PrintRatios() const {
    for (const char* size : {"1024", "10240"}) {
      const auto codec = times_.find(std::string("BM_CodecEncodeDecode/") + size);
      const auto bare = times_.find(std::string("BM_BareZlibAndAes/") + size);
      if (codec == times_.end() || bare == times_.end() || bare->second <= 0)
        continue;
      const double ratio = codec->second / bare->second;
      std::printf("encode+decode of %s bytes: %.2fx the bare calls (goal 1.30x) %s\n",
                  size, ratio, ratio <= 1.3 ? "ok" : "OVER");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // zlib's state (about 300 KB per stream) would otherwise come from mmap
  // and go back to the kernel on every call; in a sandbox that costs more
  // than the work measured and varies wildly. Keep such blocks on the heap.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // The codec's progress lines would drown the table.
  logging::SetMinLogLevel(logging::LOG_ERROR);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
