#pragma once
// Every text the program shows, in one place, exactly as the user sees it (UTF-8).
// "\n" is a line break inside a message.

namespace sorvane::texts {

// Message box captions.
inline constexpr const char* kCaptionError = "Error";
inline constexpr const char* kCaptionOk = "OK";

// Dialog and about box.
inline constexpr const char* kDialogTitle = "Sorvane５";
inline constexpr const char* kAboutTitle = "Sorvaneのバージョン情報";
inline constexpr const char* kAboutVersion = "Sorvane５ Version 1.2";
inline constexpr const char* kAboutNotice = "Copyright (C) 2026 Sorvane５ developers";
inline constexpr const char* kAboutItem = "Sorvane５ のﾊﾞｰｼﾞｮﾝ情報(&A)...";
inline constexpr const char* kLabelFileName = "ファイル名";
inline constexpr const char* kLabelPassword = "パスワード　：";
inline constexpr const char* kButtonSelectFile = "ファイル選択";
inline constexpr const char* kButtonSelectFolder = "フォルダ選択";
inline constexpr const char* kButtonEncrypt = "暗号化";
inline constexpr const char* kButtonDecrypt = "復号化";
inline constexpr const char* kButtonOpen = "開く";
inline constexpr const char* kButtonOk = "OK";
inline constexpr const char* kButtonYes = "はい(&Y)";
inline constexpr const char* kButtonNo = "いいえ(&N)";

// Pickers.
inline constexpr const char* kFilterAllFiles = "全てのファイル(*.*)";
inline constexpr const char* kBrowseFolderTitle = "暗号化・復号化を行うフォルダを選択して下さい。";

// Input validation.
inline constexpr const char* kEnterFileName = "ファイル名を入力して下さい。";
inline constexpr const char* kEnterPassword8 = "８文字のパスワードを入力して下さい。";
// "%1" stands for the limit in characters (bytes of the narrow text).
inline constexpr const char* kTooLongFormat = "%1 文字以内で入力してください。";

// Single-file decryption.
inline constexpr const char* kWrongPassword = "パスワードが違います。";

// Command results.
inline constexpr const char* kEncryptDone = "暗号化完了しました。";
inline constexpr const char* kEncryptFailed = "暗号化に失敗しました。";
inline constexpr const char* kEncryptInUse =
    "暗号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。";
inline constexpr const char* kEncryptNoFile = "暗号化に失敗しました。\nファイルが存在しません。";
inline constexpr const char* kDecryptDone = "復号化完了しました。";
inline constexpr const char* kDecryptFailed = "復号化に失敗しました。";
inline constexpr const char* kDecryptInUse =
    "復号化に失敗しました。\n指定したファイルは他のプロセスが使用しています。";
inline constexpr const char* kDecryptNoFile = "復号化に失敗しました。\nファイルが存在しません。";
// printf format: decrypted count, then failures.
inline constexpr const char* kDecryptSummaryFormat =
    "%d 個のファイルを復号化しました。\n%d 個のファイルは復号化できませんでした。";

// Close guard questions.
inline constexpr const char* kFileNotProtected =
    "選択されたファイルは指定されたパスワードで暗号化されていません。大丈夫ですか？";
inline constexpr const char* kFolderNotProtected =
    "選択されたフォルダは指定されたパスワードで暗号化されていません。大丈夫ですか？";

}  // namespace sorvane::texts
