#pragma once
// Short variable labels: item k (from 1) of the comma list of language text
// 61538 labels the k-th code of the list below; item 0 labels nothing.

constexpr unsigned SHORT_LABELS_TEXT_ID = 61538;
constexpr int SHORT_LABEL_CODE_COUNT = 152;
extern const int g_anShortLabelCodes[SHORT_LABEL_CODE_COUNT];
