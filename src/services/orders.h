// Services of the order rating client: the services of one order with the employees who gave
// them, the ratings given to them, and rating statistics over yesterday and today.
#pragma once

#include "http/request.h"
#include "request/webModule.h"

#include <string>

namespace kivo {

// orderinfo: the first query parameter's value (whatever its name) is the order id. Answers the
// order's date, number, client and its lines of degree 1 with `rating` null, or `success` false
// with "Ордер олдсонгүй" when there is no such line. An id that is not an integer fails with the
// conversion's message.
void GetOrderInfo(Twebdm& module, const http::Request& request, std::string& replyText);

// orderrating: writes the `rating` of each element of `items` into `mass` of the line `id`, each
// update committed at once, and answers the request's own document with `success` true. An
// element whose rating is null is skipped; one without a rating writes 0. A failure part-way
// leaves the earlier elements written.
void SaveOrderRating(Twebdm& module, const http::Request& request, std::string& replyText);

// rateinfo: the orders of yesterday and today (local time) that have rated lines, counted, and
// the number of rated lines per rating.
void GetRateInfo(Twebdm& module, const http::Request& request, std::string& replyText);

}  // namespace kivo
