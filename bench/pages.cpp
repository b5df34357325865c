// mq-bench-pages: the provider's page merge (Client::GetAllPages) against a
// running panel, measured from the process's own accounting.
//
//   mq-bench-pages ENDPOINT TOKEN PATH [RUNS]
//
// Prints "items payload_bytes cpu_us_per_item peak_bytes decode_cpu_us_per_item":
// CPU is the median over RUNS merges; the peak is the growth of the
// resident high-water mark during the first merge of a fresh process (after
// one request has set up the transport);
// the last figure adds decoding the merged list into server records.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/server.h"

namespace {

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  }
  return -1;
}

// Lets VmHWM measure from here on.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "mq-bench-pages: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: mq-bench-pages ENDPOINT TOKEN PATH [RUNS]\n");
    return 2;
  }
  const std::string path = argv[3];
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  auto c = mq::client::Client::New(argv[1], argv[2]);
  if (!c.ok()) Die(c.error().message());
  const auto& client = **c;
  mq::Context ctx;

  // The transport first: libcurl is loaded with the first request, and its
  // few megabytes of libraries are not the merge's memory.
  if (auto warm = client.Get(ctx, path); !warm.ok()) Die(warm.error().message());

  // The merge of a fresh process, for the peak.
  ResetPeak();
  long before = StatusKiB("VmRSS:");
  size_t items = 0;
  long peak = 0;
  {
    auto all = client.GetAllPages(ctx, path);
    if (!all.ok()) Die(all.error().message());
    // Read before the count below, whose parse of the whole answer is not
    // the merge's.
    peak = StatusKiB("VmHWM:") - before;
    auto flat = mq::json::RawMember(*all, "data");
    if (!flat.ok() || !*flat) Die("merged answer without data");
    items = mq::json::RawArrayElementsOfValid(**flat).size();
  }

  // The payload: every page as the panel sent it.
  size_t payload = 0;
  {
    auto first = client.Get(ctx, path);
    if (!first.ok()) Die(first.error().message());
    payload += first->size();
    auto page = mq::json::Decode<mq::client::PaginatedResponse>(*first);
    if (!page.ok()) Die(page.error().message());
    const char* sep = path.find('?') == std::string::npos ? "?" : "&";
    for (int n = 2; n <= page->LastPage; n++) {
      auto body = client.Get(ctx, path + sep + "page=" + std::to_string(n));
      if (!body.ok()) Die(body.error().message());
      payload += body->size();
    }
  }
  if (items == 0) Die("no items");

  std::vector<double> merge, decode;
  for (int i = 0; i < runs; i++) {
    double t0 = CpuSeconds();
    auto all = client.GetAllPages(ctx, path);
    double t1 = CpuSeconds();
    if (!all.ok()) Die(all.error().message());
    auto decoded = mq::json::Decode<mq::client::ServerListResponse>(*all);
    double t2 = CpuSeconds();
    if (!decoded.ok()) Die(decoded.error().message());
    if (decoded->Data.size() != items) Die("decoded a different number of items");
    merge.push_back((t1 - t0) * 1e6 / items);
    decode.push_back((t2 - t0) * 1e6 / items);
  }
  std::printf("%zu %zu %.3f %ld %.3f\n", items, payload, Median(merge), peak * 1024, Median(decode));
  return 0;
}
