// Services: QPay payment records. The state of a QPay payment lives in QPAY_PAYMENT, one row per
// invoice number, written by the invoice software; these services record that QPay reported the
// payment ("CHECK"), tell the invoice software whether it did, and cancel a payment ("CANCELED").
// Each works on the first row of its invoice number only.
#pragma once

#include "http/request.h"
#include "http/response.h"

#include <string>

namespace kivo {

class Twebdm;

// webdmqpaypaymentAction, called by QPay without credentials: logs the request body, then sets
// the status of the invoice number in the query field "payment_id" to "CHECK", creating its row
// (ORDER_IDENT -1, AMOUNT 0) when there is none. Replies {"success":true}; when the payment could
// not be recorded, logs the message and replies 500 with the failure document, so that QPay calls
// again instead of taking the payment as delivered.
void RecordQPayPayment(Twebdm& module, const http::Request& request, http::Response& response);

// webdmcheckqpayResponseAction: {"success":true,"payment_status":"CHECK"} when the first row of the
// invoice number in the query field "invoiceno" is exactly "CHECK", "WAIT" otherwise. A failure is
// logged after "get response error = " and answered 500 with the failure document.
void CheckQPayResponse(Twebdm& module, const http::Request& request, http::Response& response);

// The service of "qpaycancel", behind the Basic check: sets the first row of the invoice number in
// the query field "payment_id" to "CANCELED" when it exists. Leaves {"success":true}, or the
// failure document, in `replyText`; never throws and logs nothing.
void CancelQPayPayment(Twebdm& module, const http::Request& request, std::string& replyText);

}  // namespace kivo
