#pragma once

#include <string>
#include <string_view>

namespace keldravine::services {

// All but the last four characters hidden: "*****6789", or "****" for four characters or fewer.
std::string mask_tax_id(std::string_view tax_id);

}  // namespace keldravine::services
