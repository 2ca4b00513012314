// The service factory of this application: the framework's own services as
// its default factory makes them, plus the meeting side's business services
// (the talk service and the meeting service) through the business registry.
//
//   // At start-up, before any profile makes its service manager:
//   businiss::InstallBusinessServices(base::FilePath("voip_settings.json"));
//
// The settings file holds the signalling endpoints ("voip_long_link_host",
// "voip_long_link_port", "voip_short_link_host", "voip_sdk_app_id") and the
// signalling key material (voip_key_material.h). Without a readable file
// the talk services are made all the same, with empty endpoints, and
// cannot reach the signalling servers.
//
// Threading: install on client thread 0 before the registries are made.

#ifndef LOGIC_VOIPTALK_MEETING_SERVICE_BUSINESS_SERVICE_FACTORY_H_
#define LOGIC_VOIPTALK_MEETING_SERVICE_BUSINESS_SERVICE_FACTORY_H_

#include <memory>

#include "common/service/service_factory.h"
#include "logic/voiptalk/voipsdk/protocol/talk_common_protocol.h"

namespace base {
class FilePath;
}  // namespace base

namespace businiss {

std::unique_ptr<lumora::ServiceFactory> CreateBusinessServiceFactory();

// Makes every registry made from now on use CreateBusinessServiceFactory,
// with |settings| for its talk services.
void InstallBusinessServiceFactory(const TalkProtocolSettings& settings);

// Reads the signalling settings and key material from |settings_file|,
// installs the key material when it reads, installs the factory, and makes
// the family engine's rooms run on the loopback media engine, the engine
// of this machine.
void InstallBusinessServices(const base::FilePath& settings_file);

}  // namespace businiss

#endif  // LOGIC_VOIPTALK_MEETING_SERVICE_BUSINESS_SERVICE_FACTORY_H_
