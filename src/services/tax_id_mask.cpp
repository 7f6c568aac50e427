#include "services/tax_id_mask.hpp"

namespace keldravine::services {

namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string mask_tax_id(std::string_view tax_id) {
  // Counted in characters, not bytes, so the cut never falls inside a multi-byte character.
  size_t characters = 0;
  size_t cut = tax_id.size();
  while (cut > 0 && characters < 5) {
    --cut;
    if (!is_continuation_byte(tax_id[cut])) ++characters;
  }
  if (characters <= 4) return "****";
  // `cut` sits on the fifth character from the end; the kept tail starts after it.
  size_t tail = cut + 1;
  while (tail < tax_id.size() && is_continuation_byte(tax_id[tail])) ++tail;
  return "*****" + std::string(tax_id.substr(tail));
}

}  // namespace keldravine::services
