// The merge of paged answers. Input: page bodies separated by NUL bytes
// (which JSON text cannot hold). When the first page asks for more, the
// merged document must hold exactly the items of the pages taken, in order,
// and decode as a list envelope.
#include <cstdint>
#include <string>
#include <vector>

#include "client/client_internal.h"
#include "client/records.h"
#include "fuzz_common.h"

using namespace mq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pages;
  for (size_t start = 0;;) {
    size_t end = in.find('\0', start);
    pages.push_back(in.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  client::PageMerger merger{std::string(pages[0])};
  auto paged = merger.Start();
  if (!paged.ok()) {
    MQ_FUZZ_CHECK(json::IsValidUTF8(paged.error().message()));
    return 0;
  }
  if (!*paged) {
    MQ_FUZZ_CHECK(merger.TakeFirst() == pages[0]);
    return 0;
  }
  MQ_FUZZ_CHECK(merger.LastPage() > 1);

  // What each page holds, counted on its own.
  auto count = [](std::string_view body) -> size_t {
    auto page = json::Decode<client::PaginatedResponse>(body);
    MQ_FUZZ_CHECK(page.ok());
    auto data = json::RawMember(body, "data");
    MQ_FUZZ_CHECK(data.ok());
    auto items = client::FlattenJSONArray(data->value_or("null"));
    MQ_FUZZ_CHECK(items.ok());
    MQ_FUZZ_CHECK(items->size() == page->Data.count);
    return items->size();
  };
  size_t expected = count(pages[0]);
  for (int32_t n = 2; n <= merger.LastPage() && static_cast<size_t>(n) <= pages.size(); n++) {
    auto more = merger.Add(n, pages[n - 1]);
    if (!more.ok()) return 0;
    size_t c = count(pages[n - 1]);
    expected += c;
    MQ_FUZZ_CHECK(*more == (c > 0));
    if (!*more) break;
  }

  std::string merged = merger.Merged();
  auto raw = json::RawMember(merged, "data");
  MQ_FUZZ_CHECK(raw.ok() && raw->has_value());
  auto items = client::FlattenJSONArray(**raw);
  MQ_FUZZ_CHECK(items.ok());
  MQ_FUZZ_CHECK(items->size() == expected);
  return 0;
}
