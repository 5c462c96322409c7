/*
 * Answers the two queries that tell a user process where its handle's mappings sit: each copies
 * addresses from the handle's file context into the output buffer and completes the request with
 * the byte count it wrote.
 */
#include "wnt_sys/mapping_requests.h"

#include <cstring>

#include "common/request_buffers.h"
#include "common/result_code.h"
#include "wnt_sys/file_context.h"

namespace zyn::sys {

void get_shared_block(kf::Request& request) {
  // Checked before retrieval so that a short buffer gets the driver's own too-small result rather
  // than the framework's status.
  if (request.device_control_parameters().output_length < sizeof(SharedBlockAddress)) {
    request.complete(ResultBufferTooSmall);
    return;
  }
  std::span<std::byte> output;
  const nt::Status status = request.retrieve_output_buffer(sizeof(SharedBlockAddress), output);
  if (!nt::is_success(status)) {
    request.complete(status);
    return;
  }
  const SharedBlockAddress answer{file_context(request.file_object()).SharedUserVa};
  std::memcpy(output.data(), &answer, sizeof(answer));
  request.complete_with_information(nt::kSuccess, sizeof(answer));
}

void get_register_mappings(kf::Request& request) {
  std::span<std::byte> output;
  const nt::Status status = request.retrieve_output_buffer(sizeof(RegisterMappings), output);
  if (!nt::is_success(status)) {
    request.complete(status);
    return;
  }
  const FILE_CONTEXT& context = file_context(request.file_object());
  // Only the user addresses of the first two windows are reported.
  const RegisterMappings answer{context.WindowUserVa[0], context.WindowUserVa[1]};
  std::memcpy(output.data(), &answer, sizeof(answer));
  request.complete_with_information(nt::kSuccess, sizeof(answer));
}

}  // namespace zyn::sys
