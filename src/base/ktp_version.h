#pragma once
// The utility's version: the one the dialog's caption shows ("KTP v3.02.09"), and the one
// every program reports with --version. A macro so that it joins narrow and UTF-16 literals.
#define KTP_VERSION "3.02.09"
