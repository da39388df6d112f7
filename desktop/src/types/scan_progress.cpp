/*
 * Serializes a scan progress record into a JSON object, writing current_path only when it holds a
 * value.
 */
#include "types/scan_progress.h"

namespace mbl {

Json to_json(const ScanProgress& progress) {
  Json out = Json::object();
  out["key"] = progress.key;
  out["count"] = progress.count;
  out["found"] = progress.found;
  out["is_done"] = progress.is_done;
  if (progress.current_path) out["current_path"] = *progress.current_path;
  return out;
}

}  // namespace mbl
