#pragma once
// One Send as the interface shows it in the Sends commands' answers: the
// record the Sends client reads from the server.

#include "clients/sends_client.h"
#include "store/models/json_writer.h"

namespace tessary::app::commands {

using SendTextView = clients::SendText;
using SendFileView = clients::SendFile;
using SendDeliveryView = clients::SendDelivery;
using SendView = clients::SendData;

// Compact JSON, members in this order (accessCode left out when absent):
// {"id","url","sendType","name","notes","maxAccessCount","accessCount",
//  "hasPassword",["accessCode",]"disabled","hideEmail","revisionDate",
//  "expirationDate","deletionDate","text","file","recipients","delivery"}
void write_send_view(store::JsonWriter& writer, const SendView& send);

}  // namespace tessary::app::commands
