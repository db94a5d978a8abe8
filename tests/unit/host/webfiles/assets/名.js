export const named = "名";
