#include "several_urls.h"

std::vector<TOptions> TransfersOf(const TOptions& options) {
  std::vector<TOptions> transfers;
  for (size_t i = 0; i < options.urls.size(); ++i) {
    TOptions& transfer = transfers.emplace_back(options);
    transfer.url = options.urls[i];
    const bool chosen = i < options.outputs.size();
    transfer.output = chosen ? options.outputs[i].file : "";
    transfer.remoteName = chosen && options.outputs[i].remoteName;
    transfer.continuing = i > 0;
  }
  return transfers;
}
