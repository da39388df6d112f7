// The settings.json of a freshly set-up MossBell user: the first-run setup
// is marked done, the side panels open and locked, the OpenAI-compatible
// interface chosen. Four spaces per level and no line feed at the end, the
// form in which the file is written, so that a test can hold the two equal.
#include "mossbell/versions/default_user_settings.h"

namespace mbl {

// A raw string, so the JSON needs no escaping, and the text starts at the brace right after the
// delimiter. "currentVersion" holds an empty value that default_user_settings overwrites. The
// {{char}} and {{user}} inside the prompt content are ordinary characters to the JSON parser and
// pass through unchanged.
const std::string_view kDefaultUserSettingsTemplate = R"json({
    "firstRun": false,
    "accountStorage": {
        "__migrated": "1",
        "LNavOpened": "true",
        "NavOpened": "true",
        "NavLockOn": "true",
        "LNavLockOn": "true"
    },
    "currentVersion": "",
    "username": "User",
    "max_context": 8192,
    "main_api": "openai",
    "world_info_settings": {
        "globalSelect": [],
        "depth": 2,
        "budgetPercent": 25,
        "budgetCap": 0,
        "recursive": true,
        "caseSensitive": false,
        "matchWholeWords": false,
        "includeNames": true,
        "overflowAlert": false
    },
    "textgenerationwebui_settings": {
        "serverUrl": "",
        "temperature": 0.7,
        "top_p": 0.9,
        "top_k": 40,
        "min_p": 0.05,
        "repetition_penalty": 1.1,
        "max_new_tokens": 300,
        "streaming": true,
        "stoppingStrings": []
    },
    "swipes": true,
    "horde_settings": {
        "models": [],
        "autoAdjustResponseLength": true,
        "autoAdjustContextLength": false,
        "trustedWorkersOnly": false
    },
    "power_user": {
        "theme": "default",
        "fontScale": 1.0,
        "chatDisplay": "bubbles",
        "chatWidth": 50,
        "showTimestamps": true,
        "showMessageIds": false,
        "sendOnEnter": "auto",
        "autoScroll": true,
        "personaDescription": "",
        "instructMode": false,
        "contextTemplate": "default",
        "tokenizer": "best_match",
        "trimSentences": false,
        "collapseNewlines": false
    },
    "extension_settings": {
        "disabledExtensions": [],
        "autoUpdate": true,
        "notifyUpdates": true
    },
    "tags": [],
    "tag_map": {},
    "nai_settings": {
        "model": "",
        "temperature": 1.0,
        "max_length": 300,
        "min_length": 0,
        "streaming": true
    },
    "kai_settings": {
        "temperature": 0.7,
        "rep_pen": 1.1,
        "rep_pen_range": 1024,
        "top_p": 0.9,
        "top_k": 0,
        "max_length": 300,
        "streaming": false
    },
    "oai_settings": {
        "source": "openai",
        "model": "",
        "temperature": 1.0,
        "frequency_penalty": 0.0,
        "presence_penalty": 0.0,
        "top_p": 1.0,
        "max_tokens": 300,
        "context_size": 8192,
        "stream": true,
        "reverse_proxy": "",
        "prompts": [
            {
                "identifier": "main",
                "name": "Main prompt",
                "role": "system",
                "content": "Write the next reply in this fictional chat between {{char}} and {{user}}. Stay in character and keep the reply to a few paragraphs."
            }
        ]
    },
    "background": {
        "name": "",
        "url": "",
        "fitting": "cover"
    },
    "proxies": [
        {
            "name": "None",
            "url": "",
            "password": ""
        }
    ],
    "selected_proxy": {
        "name": "None",
        "url": "",
        "password": ""
    }
})json";

}  // namespace mbl
