// Placeholders of the network context and the traffic statistics, until
// the network layer lands (see README.md).

#ifndef COMMON_PLACEHOLDERS_NETWORK_PLACEHOLDERS_H_
#define COMMON_PLACEHOLDERS_NETWORK_PLACEHOLDERS_H_

#include "base/files/file_path.h"

class NetworkContextImpl {
 public:
  // The process-wide network context, made at the first call.
  static NetworkContextImpl* GetInstance();

 private:
  NetworkContextImpl() = default;
};

namespace network {

class NetFlowStat {
 public:
  // Makes the process-wide traffic statistics, kept in |directory|. Runs
  // on client thread 7 (called elsewhere, it posts itself there).
  static void CreateInstance(const base::FilePath& directory);

  // The statistics once made, else null.
  static NetFlowStat* GetInstance();

  const base::FilePath& directory() const { return directory_; }

 private:
  explicit NetFlowStat(const base::FilePath& directory) : directory_(directory) {}

  const base::FilePath directory_;
};

}  // namespace network

#endif  // COMMON_PLACEHOLDERS_NETWORK_PLACEHOLDERS_H_
