// Reading and writing 10,000 representative login payloads from their
// stored JSON text, as the item list of a vault does.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "store/models/cipher_data.h"

namespace {

using tessary::store::CipherData;

// An EncString-sized sealed text.
std::string sealed(int i, std::size_t length) {
  // The prefix is 28 characters for a one-digit `i`, and each filler block adds 36. With `i` = 10
  // and length 100 the text grows 29, 65, 101 and is then cut to 100.
  std::string text = "2." + std::to_string(i) + "AbCdEfGhIjKlMnOpQrStUv==|";
  while (text.size() < length) text += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
  // A length shorter than the prefix would cut into it; the smallest one asked for here is 80.
  text.resize(length);
  return text;
}

// The remainders of `i` decide which optional parts an item has, so every call gives the same
// texts and the benchmarks share one load. Item 0 has all of them, item 1 none; the full set comes
// back every 420 items.
std::vector<std::string> login_texts() {
  std::vector<std::string> texts;
  texts.reserve(10'000);
  for (int i = 0; i < 10'000; ++i) {
    CipherData data;
    data.type = 1;
    data.name = sealed(i, 100);
    if (i % 3 == 0) data.notes = sealed(i, 180);
    data.favorite = i % 7 == 0;
    tessary::store::LoginData login;
    login.username = sealed(i, 100);
    login.password = sealed(i, 120);
    if (i % 5 == 0) login.totp = sealed(i, 120);
    login.uris = {{sealed(i, 110), std::nullopt}};
    // `i + 1` makes the second address differ from the first.
    if (i % 2 == 0) login.uris.push_back({sealed(i + 1, 110), 3});
    login.password_revision_date = "2024-03-05T12:34:56.789Z";
    data.login = login;
    if (i % 4 == 0) data.fields = {{sealed(i, 80), sealed(i, 90), 1, std::nullopt}};
    if (i % 6 == 0) data.password_history = {{sealed(i, 120), "2023-11-01T08:00:00Z"}};
    texts.push_back(tessary::store::cipher_data_to_json(data));
  }
  return texts;
}

std::size_t total_bytes(const std::vector<std::string>& texts) {
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  return bytes;
}

// The texts are built before the loop and stay out of the time; freeing each parsed item falls
// inside it.
void BM_ReadLoginItems(benchmark::State& state) {
  const auto texts = login_texts();
  const std::size_t bytes = total_bytes(texts);
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto data = CipherData::from_str(text);
      benchmark::DoNotOptimize(data);
    }
  }
  // One iteration is a whole pass, hence the total of all texts times the passes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
// The time shown is for 10,000 items: 10 ms means 1 µs each.
BENCHMARK(BM_ReadLoginItems)->Unit(benchmark::kMillisecond);

void BM_WriteLoginItems(benchmark::State& state) {
  const auto texts = login_texts();
  const std::size_t bytes = total_bytes(texts);
  std::vector<CipherData> items;
  // Parsed ahead, so that the loop times writing alone.
  for (const auto& text : texts) items.push_back(*CipherData::from_str(text));
  for (auto _ : state) {
    for (const auto& data : items) {
      auto text = tessary::store::cipher_data_to_json(data);
      benchmark::DoNotOptimize(text);
    }
  }
  // Counts the bytes of the source texts, not of those written in the loop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteLoginItems)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteLoginItems(benchmark::State& state) {
  const auto texts = login_texts();
  const std::size_t bytes = total_bytes(texts);
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto data = CipherData::from_str(text);
      // Writes from the item just parsed, so each text pays for both directions, while its bytes
      // are counted once.
      auto written = tessary::store::cipher_data_to_json(*data);
      benchmark::DoNotOptimize(written);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ReadAndWriteLoginItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
