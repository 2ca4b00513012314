# Customer and contact wire schemas. The contact schema holds the customer
# tag record and imports the grand-login, CGI, common, label and user
# schemas, so the customer file comes first.

lumora_add_proto_library(framework_proto_contact
  ROOT ${LUMORA_FRAMEWORK_ROOT}
  PROTOS
    customer/model/qdx_customer.proto
    contact/proto/contact.proto
  DEPS framework_proto_common framework_proto_corp)

lumora_add_test(framework_contact_schemas_unittests
  SOURCES ${LUMORA_FRAMEWORK_ROOT}/schemas/contact_customer_unittest.cc
  LIBS framework_proto_contact framework_schema_test_util)
