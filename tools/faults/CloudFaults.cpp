// The upload of a logger's files: the cloud does not answer, answers with an error or with a
// success of no bytes, or a byte of the file changes on the disk between its download and its
// upload. They are there to prove that a logger is set up only once the cloud has answered a
// success for its files, read back with the digest their writer took (tools/guards/
// upload-digest.patch takes that rule out).

#include "tools/faults/FaultDrawer.h"

namespace kiv::tools::sim::faults {

bool drawCloud(FaultDrawer& d, DrawnFault& fault)
{
    if (d.result.faults.cloud || d.cleanOf(fault.logger).uploads == 0)
        return false;
    CloudFault c;
    c.logger = fault.logger;
    c.kind = static_cast<CloudFault::Kind>(d.draws.weighted({25, 25, 20, 30}));
    switch (c.kind) {
    case CloudFault::Kind::NoAnswer: fault.text = "the cloud does not answer its upload"; break;
    case CloudFault::Kind::Error: fault.text = "the cloud answers its upload with an error"; break;
    case CloudFault::Kind::EmptyBody: fault.text = "the cloud answers its upload with a success of no bytes"; break;
    case CloudFault::Kind::BytesChanged:
        c.byte = static_cast<std::size_t>(d.draws.between(0, 4095));
        fault.text = "its file changes on the disk before the upload, byte " + std::to_string(c.byte) +
            " from its end";
        break;
    }
    d.result.faults.cloud = c;
    return true;
}

}  // namespace kiv::tools::sim::faults
