// The account's services and the business-service registry that the
// service registry makes and hands out. This header is the one place that
// says where each class comes from; the registry and its factory name the
// classes through it.

#ifndef COMMON_SERVICE_FRAMEWORK_SERVICES_H_
#define COMMON_SERVICE_FRAMEWORK_SERVICES_H_

#include "bzt/bzt_file_manager.h"
#include "common/service/businiss_service_mgr.h"
#include "login/login_service.h"
#include "meeting_message/meeting_message_service.h"
#include "meeting_message/meeting_report_service.h"
#include "profile/appointment_service2.h"
#include "protocol/http2/http2_service.h"
#include "push/push_service.h"

#endif  // COMMON_SERVICE_FRAMEWORK_SERVICES_H_
