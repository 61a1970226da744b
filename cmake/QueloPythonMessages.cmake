# Python classes of the schema, for the test and benchmark tablets that need
# an independent peer.
set(QUELO_TEST_PYTHON_DIR ${PROJECT_BINARY_DIR}/tests/python)
add_custom_command(
  OUTPUT ${QUELO_TEST_PYTHON_DIR}/QueloMessages_pb2.py
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELO_TEST_PYTHON_DIR}
  COMMAND protobuf::protoc --python_out=${QUELO_TEST_PYTHON_DIR}
          -I ${PROJECT_SOURCE_DIR}/QueloCommon/ProtocolBuffers
          ${PROJECT_SOURCE_DIR}/QueloCommon/ProtocolBuffers/QueloMessages.proto
  DEPENDS ${PROJECT_SOURCE_DIR}/QueloCommon/ProtocolBuffers/QueloMessages.proto
  VERBATIM)
add_custom_target(QueloPythonMessages ALL DEPENDS ${QUELO_TEST_PYTHON_DIR}/QueloMessages_pb2.py)
