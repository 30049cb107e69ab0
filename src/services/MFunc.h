// Word extraction over a set of delimiter characters.
#pragma once
