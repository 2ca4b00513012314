// Names only the base message, never the file that extends it.
#include "carrier.pb.h"

namespace schema_build_test {

int CarrierFieldCount() {
  return Carrier::descriptor()->field_count();
}

}  // namespace schema_build_test
