/**
 * @file
 * Media types and picture types shared by the whole framework.
 */
#ifndef EKUTIL_MEDIA_H
#define EKUTIL_MEDIA_H

#include "attributes.h"

/* In C++ both types are fixed to int, so every value a C caller may pass (any
 * int) is a valid value of the enumeration there too. */

/** The kind of a media stream. */
#ifdef __cplusplus
typedef enum EKMediaType : int {
#else
typedef enum EKMediaType {
#endif
    EK_MEDIA_TYPE_VIDEO = 0,
    EK_MEDIA_TYPE_AUDIO = 1,
    EK_MEDIA_TYPE_DATA = 2,
    EK_MEDIA_TYPE_SUBTITLE = 3,
    EK_MEDIA_TYPE_ATTACHMENT = 4
} EKMediaType;

/** The type of a coded picture. */
#ifdef __cplusplus
typedef enum EKPictureType : int {
#else
typedef enum EKPictureType {
#endif
    EK_PICTURE_TYPE_NONE = 0,
    EK_PICTURE_TYPE_I = 1,
    EK_PICTURE_TYPE_P = 2,
    EK_PICTURE_TYPE_B = 3,
    EK_PICTURE_TYPE_S = 4,
    EK_PICTURE_TYPE_I_LOWER = 5,
    EK_PICTURE_TYPE_P_LOWER = 6,
    EK_PICTURE_TYPE_B_LOWER = 7
} EKPictureType;

EK_BEGIN_DECLS

/** "video", "audio", "data", "subtitle", "attachment"; null outside 0..4. */
EK_API const char *ek_get_media_type_string(EKMediaType media_type);

/** 'I', 'P', 'B', 'S', 'i', 'p', 'b' for 1..7; '?' for anything else. */
EK_API char ek_get_picture_type_char(EKPictureType picture_type);

EK_END_DECLS

#endif /* EKUTIL_MEDIA_H */
