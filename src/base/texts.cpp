#include "base/texts.h"

#include "base/state.h"

CatalogueSettings catalogue_settings;

namespace {
[[maybe_unused]] const bool registered =
    state_register({"control-file texts",
                    [] {
                      delete[] catalogue_settings.dswap_message;
                      catalogue_settings = CatalogueSettings{};
                    },
                    nullptr});
}  // namespace

const char kBanner[] = "KORVEN Library/Driver Install v2.41\n\n";
const char kProductWord[] = "KORVEN";
