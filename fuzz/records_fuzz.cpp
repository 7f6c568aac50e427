// Fuzzes the record readers: the first byte picks one of the seven readable records, the rest is
// JSON text. Whatever a reader accepts must come back unchanged through both written forms (the
// value form and the compact text form), or the reader and the writers disagree.

#include <spdlog/sinks/null_sink.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "base/logging.hpp"
#include "app/page_bridge.hpp"
#include "records/entities.hpp"
#include "records/fields.hpp"
#include "base/json.hpp"

using namespace keldravine;

namespace {

template <class R>
bool all_numbers_finite(const R& record) {
  bool finite = true;
  records::detail::for_each_field(R::fields(), [&](auto, const auto& f) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*(f.member))>, std::optional<double>>) {
      if (const auto& number = record.*(f.member); number && !std::isfinite(*number)) finite = false;
    }
  });
  return finite;
}

[[noreturn]] void disagree(std::string_view record, std::string_view form, const std::string& text) {
  std::fprintf(stderr, "%.*s: the %.*s form did not read back: %s\n", static_cast<int>(record.size()), record.data(),
               static_cast<int>(form.size()), form.data(), text.c_str());
  std::abort();
}

template <class R>
void read_and_write_back(const json::Value& input) {
  auto read = records::deserialize<R>(input);
  if (!read) return;
  const R& record = *read;
  const bool finite = all_numbers_finite(record);

  const auto value = records::to_value(record);
  auto from_value = records::deserialize<R>(value);
  if (!from_value) disagree(R::record_name, "value", from_value.error());
  if (finite && !(*from_value == record)) disagree(R::record_name, "value", json::dump(value));

  const auto text = records::to_json_text(record);
  auto parsed = json::parse(text);
  if (!parsed) disagree(R::record_name, "text", text);
  auto from_text = records::deserialize<R>(*parsed);
  if (!from_text) disagree(R::record_name, "text", from_text.error() + " in " + text);
  if (finite && !(*from_text == record)) disagree(R::record_name, "text", text);
}

using Readable = std::tuple<records::Beneficiary, records::Trustee, records::Grantor, records::GrantorVersion,
                            records::Representative, records::TrustProtector, records::Asset>;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logging::install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Record JSON arrives from the page, through the page's reader and its depth limit.
  auto read = app::parse_page_json(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!read || read->too_deep_at) return 0;
  const json::Value* parsed = &read->value;
  const std::size_t pick = data[0] % std::tuple_size_v<Readable>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((pick == I ? read_and_write_back<std::tuple_element_t<I, Readable>>(*parsed) : void()), ...);
  }(std::make_index_sequence<std::tuple_size_v<Readable>>{});
  return 0;
}
